#pragma once

#include "kit/hkError.h"
#include "kit/hkMemoryRouter.h"

// Start-up of the memory system and of the base system with its report function.
namespace hkMemoryInitUtil {
// Sets up the calling thread's memory with the given settings, and the C heap of the process for
// blocks of hkLargeBlocks::kMinBytes and more; returns the router. There is no matching shut-down:
// the memory system lives until the process ends.
hkMemoryRouter* initDefault(const MemoryStartupSettings& settings);
}  // namespace hkMemoryInitUtil

namespace hkBaseSystem {
hkResult init(hkMemoryRouter* router, hkErrorReportFunction errorReport, void* errorReportObject = nullptr);
// Shuts the base system down: reports go nowhere afterwards and every id is switched on again.
hkResult quit();
bool isInitialized();
}  // namespace hkBaseSystem
