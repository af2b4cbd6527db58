// Runs the collision data generation over a conversion's geometries.
#pragma once

#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/MoppBuildResult.h"
#include "collide/mopp/hkpMoppCode.h"
#include "engine/GeometryList.h"
#include "kit/KitRef.h"

namespace Vennatrope {

// The built data, or why they cannot be used: a mesh beyond its limits (`limits`) gets no code; a
// mesh within them has a code unless `moppFailure` says why none was built.
struct BuiltCollision {
  KitRef<hkpCompressedMeshShape> shape;
  KitRef<hkpMoppCode> code;
  hkpCompressedMeshShape::LimitsResult limits = hkpCompressedMeshShape::LIMITS_OK;
  MoppBuildFailure moppFailure = MoppBuildFailure::NONE;
};

class CollisionDataBuilder {
 public:
  // Quantisation the builder works with.
  static constexpr float ERROR = 0.001f;
  static constexpr int BITS_PER_INDEX = 17;

  // One subpart per geometry (identity transforms, triangle materials as given); then, when the
  // mesh is within its limits, the MOPP code with chunk subdivision and the two-sided welding
  // codes. A mesh beyond its limits gets neither code nor welding.
  static BuiltCollision build(const GeometryList& geometries);
};

}  // namespace Vennatrope
