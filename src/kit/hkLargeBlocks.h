#pragma once

#include <cstddef>

// Blocks of kMinBytes and more, for kit arrays and the memory router. Each is a mapping of its own,
// aligned to and made of huge pages: on a first touch one huge page costs less than one small page,
// and at a million triangles the stages touch about a gigabyte of fresh memory. The largest block
// freed is kept, its pages in place, for the next large request it fits (the stages of a
// conversion take turns with blocks of hundreds of megabytes) until releaseSpare(). C heap blocks of
// this size are mappings of their own once the memory start-up has run (hkMemoryInitUtil).
// Any thread. Under a memory or thread sanitizer, and off Linux, blocks come from the C heap.
class hkLargeBlocks {
 public:
  static constexpr size_t kMinBytes = size_t(4) << 20;

  // numBytes is at least kMinBytes. Throws std::bad_alloc. Aligned to at least 16 bytes.
  static void* allocate(size_t numBytes);
  // numBytes as allocated.
  static void release(void* p, size_t numBytes);
  // Gives the kept block back to the system (a conversion calls it when it ends).
  static void releaseSpare();
  // False where blocks come from the C heap: nothing is kept there.
  static bool keepsFreedBlocks();
};
