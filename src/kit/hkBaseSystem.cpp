#include "kit/hkBaseSystem.h"

namespace {
bool g_initialized = false;
}

hkMemoryRouter* hkMemoryInitUtil::initDefault(const MemoryStartupSettings& settings) {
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
