#pragma once

#include <cstddef>
#include <utility>
#include <vector>

#include "kit/hkBaseTypes.h"
#include "kit/hkCheck.h"

// Memory of the calling thread: heap blocks for kit objects and arrays, and last-in-first-out
// temporary blocks for scratch work. Both sit on the C heap, large ones on hkLargeBlocks; they work
// before any start-up too.
class hkMemoryRouter {
 public:
  static hkMemoryRouter& getInstance();

  void* heapAlloc(int numBytes);
  void heapFree(void* p, int numBytes);
  // Temporary blocks are to be freed in the reverse order of their allocation, with the size they
  // were allocated with.
  void* tempAlloc(int numBytes);
  void tempFree(void* p, int numBytes);

  int getSolverBufferSize() const { return m_solverBufferSize; }
  void setSolverBufferSize(int bytes) { m_solverBufferSize = bytes; }

 private:
  int m_solverBufferSize = 0;
#if HK_CHECKS_ON
  std::vector<std::pair<void*, int>> m_liveTempBlocks;  // oldest first
#endif
};

// Settings of the memory start-up; the application uses a solver buffer of 500000 bytes.
struct MemoryStartupSettings {
  static constexpr int DEFAULT_SOLVER_BUFFER_SIZE = 500000;
  int m_solverBufferSize = DEFAULT_SOLVER_BUFFER_SIZE;
};

// Scratch block of n elements of T from the temporary memory, freed when it goes out of scope.
template <typename T>
class hkLocalBuffer {
 public:
  explicit hkLocalBuffer(int n)
      : m_size(n), m_data(static_cast<T*>(hkMemoryRouter::getInstance().tempAlloc(int(sizeof(T)) * n))) {
    HK_CHECK(n >= 0);
  }
  ~hkLocalBuffer() { hkMemoryRouter::getInstance().tempFree(m_data, int(sizeof(T)) * m_size); }
  hkLocalBuffer(const hkLocalBuffer&) = delete;
  hkLocalBuffer& operator=(const hkLocalBuffer&) = delete;
  T& operator[](int i) {
    HK_CHECK(i >= 0 && i < m_size);
    return m_data[i];
  }
  const T& operator[](int i) const {
    HK_CHECK(i >= 0 && i < m_size);
    return m_data[i];
  }
  T* begin() { return m_data; }
  int getSize() const { return m_size; }

 private:
  int m_size;
  T* m_data;
};
