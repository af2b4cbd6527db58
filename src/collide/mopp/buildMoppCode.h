// One-call MOPP build over the children of a shape container.
#pragma once

#include "collide/mopp/MoppBuildResult.h"
#include "collide/mopp/MoppBuildSettings.h"
#include "collide/mopp/MoppChunkOutput.h"
#include "kit/hkArray.h"
#include "kit/hkpShapeContainer.h"

class hkpMoppMediator;

// The code over the container's children, or no code and the reason: no container or one without
// children, a child whose extent is not finite, too many children for one work block, or some node
// of the split tree without a cut.
// reindexOutput: optional; receives the re-indexed terminals (none in this system's builds).
[[nodiscard]] MoppBuildResult buildMoppCode(const hkpShapeContainer* container,
                                            const MoppBuildSettings& settings,
                                            hkArray<hkpMoppCodeReindexedTerminal>* reindexOutput = nullptr);

// The same over a mediator of the caller's; the container is passed along and not used. The
// build type of the code is left unset.
[[nodiscard]] MoppBuildResult buildMoppCodeWithMediator(
    hkpMoppMediator* mediator, const hkpShapeContainer* container, const MoppBuildSettings& settings,
    hkArray<hkpMoppCodeReindexedTerminal>* reindexOutput = nullptr);
