#include "kit/hkMemoryRouter.h"

#include <cstdlib>
#include <new>

#include "kit/hkLargeBlocks.h"

hkMemoryRouter& hkMemoryRouter::getInstance() {
  static thread_local hkMemoryRouter router;
  return router;
}

void* hkMemoryRouter::heapAlloc(int numBytes) {
  if (numBytes > 0 && size_t(numBytes) >= hkLargeBlocks::kMinBytes)
    return hkLargeBlocks::allocate(size_t(numBytes));
  void* p = std::malloc(numBytes > 0 ? size_t(numBytes) : 1);
  if (!p) throw std::bad_alloc();
  return p;
}

void hkMemoryRouter::heapFree(void* p, int numBytes) {
  if (numBytes > 0 && size_t(numBytes) >= hkLargeBlocks::kMinBytes)
    return hkLargeBlocks::release(p, size_t(numBytes));
  std::free(p);
}

void* hkMemoryRouter::tempAlloc(int numBytes) {
  return heapAlloc(numBytes);
}

void hkMemoryRouter::tempFree(void* p, int numBytes) {
  heapFree(p, numBytes);
}
