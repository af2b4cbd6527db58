#include "kit/hkMemoryRouter.h"

#include <cstdint>
#include <cstdlib>
#include <new>

#ifdef __linux__
#include <malloc.h>
#include <sys/mman.h>
#endif

void hkMemoryRouter::adviseLargeBlock(void* p, size_t numBytes) {
#ifdef __linux__
  // The advice must fall on mappings of their own: with a fixed threshold the C heap maps every
  // block from 4 MiB up by itself (by default it raises the threshold after freeing such blocks and
  // then carves them from the heap that small blocks share, where huge pages and freed memory stay).
  static const bool ownMappings = mallopt(M_MMAP_THRESHOLD, 4 << 20) == 1;
  (void)ownMappings;
  constexpr std::uintptr_t kHuge = std::uintptr_t(2) << 20;
  if (numBytes < 4 * kHuge) return;
  const std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(p) + kHuge - 1) & ~(kHuge - 1);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(p) + numBytes) & ~(kHuge - 1);
  if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)p;
  (void)numBytes;
#endif
}

hkMemoryRouter& hkMemoryRouter::getInstance() {
  static thread_local hkMemoryRouter router;
  return router;
}

void* hkMemoryRouter::heapAlloc(int numBytes) {
  void* p = std::malloc(numBytes > 0 ? size_t(numBytes) : 1);
  if (!p) throw std::bad_alloc();
  adviseLargeBlock(p, size_t(numBytes));
  return p;
}

void hkMemoryRouter::heapFree(void* p, int) {
  std::free(p);
}

void* hkMemoryRouter::tempAlloc(int numBytes) {
  return heapAlloc(numBytes);
}

void hkMemoryRouter::tempFree(void* p, int numBytes) {
  heapFree(p, numBytes);
}
