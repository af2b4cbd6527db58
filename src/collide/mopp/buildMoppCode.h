// One-call MOPP build over the children of a shape container.
#pragma once

#include "collide/mopp/MoppBuildSettings.h"
#include "collide/mopp/MoppChunkOutput.h"
#include "kit/hkArray.h"
#include "kit/hkpShapeContainer.h"

class hkpMoppCode;
class hkpMoppMediator;

// The code over the container's children (one reference, owned by the caller), or null: no code
// exists for a container without children, with a child whose extent is not finite, or when some
// node of the split tree found no cut. Callers must test the result before using it.
// reindexOutput: optional; receives the re-indexed terminals (none in this system's builds).
[[nodiscard]] hkpMoppCode* buildMoppCode(const hkpShapeContainer* container,
                                         const MoppBuildSettings& settings,
                                         hkArray<hkpMoppCodeReindexedTerminal>* reindexOutput = nullptr);

// The same over a mediator of the caller's; the container is passed along and not used. The
// build type of the code is left unset.
[[nodiscard]] hkpMoppCode* buildMoppCodeWithMediator(
    hkpMoppMediator* mediator, const hkpShapeContainer* container, const MoppBuildSettings& settings,
    hkArray<hkpMoppCodeReindexedTerminal>* reindexOutput = nullptr);
