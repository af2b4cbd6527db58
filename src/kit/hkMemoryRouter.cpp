/*
 * Routes each request by size: at least hkLargeBlocks::kMinBytes goes to hkLargeBlocks, anything
 * smaller, zero or negative to malloc. The router is per thread, so its check list needs no lock;
 * temporary blocks are heap blocks, checked for last-in-first-out order in check builds.
 */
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
  // A zero or negative size still asks for one byte, so null only ever means failure.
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
  void* p = heapAlloc(numBytes);
#if HK_CHECKS_ON
  m_liveTempBlocks.emplace_back(p, numBytes);
#endif
  return p;
}

void hkMemoryRouter::tempFree(void* p, int numBytes) {
#if HK_CHECKS_ON
  // Catches a block freed out of order or with a size other than its allocation.
  HK_CHECK(!m_liveTempBlocks.empty() && m_liveTempBlocks.back() == std::make_pair(p, numBytes));
  m_liveTempBlocks.pop_back();
#endif
  heapFree(p, numBytes);
}
