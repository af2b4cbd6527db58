// The outcome of a MOPP build: the code, or why there is none.
#pragma once

#include "collide/mopp/hkpMoppCode.h"
#include "kit/KitRef.h"

enum class MoppBuildFailure {
  NONE,
  NO_PRIMITIVES,        // no container, or one without children
  TOO_MANY_PRIMITIVES,  // the work block would pass 2 GiB
  NON_FINITE_EXTENT,    // a child's extent is not a finite number
  NO_CUT,               // the splitter found no cut for some node
};

struct MoppBuildResult {
  KitRef<hkpMoppCode> code;  // one reference, the caller's; null exactly when `failure` is set
  MoppBuildFailure failure = MoppBuildFailure::NONE;

  static MoppBuildResult failed(MoppBuildFailure why) {
    MoppBuildResult r;
    r.failure = why;
    return r;
  }
  explicit operator bool() const { return bool(code); }
};
