/*
 * Builds the collision data for a list of geometries in stages: the compressed mesh, its limits
 * check, the MOPP code over it, then two-sided welding written into the shape. Each stage that
 * fails returns the result built so far, with limits or moppFailure saying why.
 */
#include "engine/CollisionDataBuilder.h"

#include <utility>

#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/hkTransform.h"

namespace Vennatrope {

BuiltCollision CollisionDataBuilder::build(const GeometryList& geometries) {
  BuiltCollision built;
  {
    hkpCompressedMeshShapeBuilder builder;
    built.shape = builder.startCompressedMesh(ERROR, hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK,
                                              BITS_PER_INDEX);
    const hkTransform& identity = hkTransform::getIdentity();
    for (const hkGeometry& geometry : geometries) {
      // Each geometry becomes its own subpart, placed once with an identity transform.
      const int subpart = builder.openSubpart(built.shape.get());
      builder.addSubpartGeometry(geometry, identity, built.shape.get());
      builder.closeSubpart(built.shape.get());
      builder.placeSubpartInstance(subpart, identity, built.shape.get(), nullptr);
    }
  }
  built.limits = built.shape->checkLimits();
  // Beyond its limits the shape is returned with no code and no welding.
  if (built.limits != hkpCompressedMeshShape::LIMITS_OK) return built;

  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  MoppBuildResult mopp = buildMoppCode(built.shape.get(), settings, nullptr);
  built.code = std::move(mopp.code);
  built.moppFailure = mopp.failure;
  // With no code, moppFailure holds the reason and the shape stays unwelded.
  if (!built.code) return built;

  // The tree only serves the welding's neighbour queries; the welding codes are written into
  // built.shape, and the tree is released on return.
  KitRef<hkpMoppBvTreeShape> tree(new hkpMoppBvTreeShape(built.shape.get(), built.code.get()));
  hkpMeshWeldingUtility::weldMeshEdges(*built.shape, *tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED,
                                       /*weldOpenEdges=*/true, /*disableInconsistentEdges=*/false);
  return built;
}

}  // namespace Vennatrope
