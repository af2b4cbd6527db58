#include "kit/hkBaseSystem.h"

#ifdef __linux__
#include <malloc.h>
#endif

#include "kit/hkLargeBlocks.h"

namespace {
bool g_initialized = false;
}

hkMemoryRouter* hkMemoryInitUtil::initDefault(const MemoryStartupSettings& settings) {
#ifdef __linux__
  // Vectors and other C heap blocks of the large-block size are mappings of their own too: by
  // default the heap would carve them from the memory small blocks share once such a block was
  // freed, where freed memory stays (a second conversion in one process peaked 50 MB higher).
  // Process-wide; without it only the memory use differs, never a result.
  if (hkLargeBlocks::keepsFreedBlocks()) mallopt(M_MMAP_THRESHOLD, int(hkLargeBlocks::kMinBytes));
#endif
  hkMemoryRouter& router = hkMemoryRouter::getInstance();
  router.setSolverBufferSize(settings.m_solverBufferSize);
  return &router;
}

hkResult hkBaseSystem::init(hkMemoryRouter*, hkErrorReportFunction errorReport, void* errorReportObject) {
  hkError::setReportFunction(errorReport, errorReportObject);
  g_initialized = true;
  return HK_SUCCESS;
}

hkResult hkBaseSystem::quit() {
  hkError::setReportFunction(nullptr, nullptr);
  hkError::enableAll();
  g_initialized = false;
  return HK_SUCCESS;
}

bool hkBaseSystem::isInitialized() {
  return g_initialized;
}
