// Filling the template's collision chain with data built from the conversion's geometries.

#include <string>
#include <vector>

#include "engine/CollisionBlockWriter.h"
#include "engine/CollisionDataBuilder.h"
#include "engine/NifCollisionUtility.h"

namespace Vennatrope {

namespace {

// "Unknown Integer" of every material table entry.
constexpr uint32_t MATERIAL_FILTER = 1;

std::string limitText(const hkpCompressedMeshShape& shape, hkpCompressedMeshShape::LimitsResult limit) {
  std::string text = hkpCompressedMeshShape::describeLimit(limit);
  switch (limit) {
    case hkpCompressedMeshShape::LIMIT_CHUNKS:
      return text + " (" + std::to_string(shape.m_chunks.getSize()) + ", at most " +
             std::to_string(shape.getMaxChunks()) + ")";
    case hkpCompressedMeshShape::LIMIT_BIG_TRIANGLES:
      return text + " (" + std::to_string(shape.m_bigTriangles.getSize()) + ", at most " +
             std::to_string(shape.getMaxBigTriangles()) + ")";
    case hkpCompressedMeshShape::LIMIT_BIG_VERTICES:
      return text + " (" + std::to_string(shape.m_bigVertices.getSize()) + ", at most " +
             std::to_string(hkpCompressedMeshShape::MAX_BIG_VERTICES) + ")";
    case hkpCompressedMeshShape::LIMIT_CHUNK_INDICES:
    case hkpCompressedMeshShape::LIMIT_CONVEX_PIECES:
      return text + " (at most " + std::to_string(1LL << shape.m_bitsPerIndex) + ")";
    default:
      return text;
  }
}

}  // namespace

nif::Ref<nif::bhkCollisionObject> NifCollisionUtility::createCollisionNode(
    GeometryList& geometries, nif::Ref<nif::bhkCollisionObject> templ, nif::Ref<nif::NiNode> target) {
  fillResult = ADD_COLLISION_OK;
  if (!templ) return templ;
  const nif::Ref<nif::bhkRigidBody> body = nif::DynamicCast<nif::bhkRigidBody>(templ->GetBody());
  const nif::Ref<nif::bhkMoppBvTreeShape> mopp =
      body ? nif::DynamicCast<nif::bhkMoppBvTreeShape>(body->GetShape()) : nullptr;
  const nif::Ref<nif::bhkCompressedMeshShape> shape =
      mopp ? nif::DynamicCast<nif::bhkCompressedMeshShape>(mopp->GetShape()) : nullptr;
  const nif::Ref<nif::bhkCompressedMeshShapeData> data = shape ? shape->GetData() : nullptr;

  if (data) {
    // A failed build leaves every block as the template had it; the caller stops on fillResult.
    if (!injectCollisionData(geometries, mopp, data)) return templ;
    shape->SetTarget(target.get());
  } else {
    logMessage(1,
               "Template's collision chain is incomplete: its own collision was kept and the "
               "source geometry was not used.");
  }
  // The library refuses to attach a collision object whose target is set.
  templ->SetTarget(nullptr);
  return templ;
}

bool NifCollisionUtility::injectCollisionData(GeometryList& geometries,
                                              nif::Ref<nif::bhkMoppBvTreeShape> mopp,
                                              nif::Ref<nif::bhkCompressedMeshShapeData> data) {
  fillResult = ADD_COLLISION_NO_GEOMETRY;
  if (!mopp || !data || geometries.empty()) return false;

  // Material codes become table positions; a geometry takes the code of its first triangle.
  std::vector<nif::bhkCMSDMaterial> materialTable;
  for (hkGeometry& geometry : geometries) {
    if (geometry.m_triangles.isEmpty()) continue;
    const uint32_t code = uint32_t(geometry.m_triangles[0].m_material);
    size_t k = 0;
    while (k < materialTable.size() && materialTable[k].skyrimMaterial != code) ++k;
    if (k == materialTable.size()) {
      nif::bhkCMSDMaterial entry;
      entry.skyrimMaterial = code;
      entry.unknownInteger = MATERIAL_FILTER;
      materialTable.push_back(entry);
    }
    for (hkGeometry::Triangle& t : geometry.m_triangles) t.m_material = int(k);
  }

  const BuiltCollision built = buildCollision(geometries);
  if (built.limits != hkpCompressedMeshShape::LIMITS_OK) {
    fillResult = ADD_COLLISION_MESH_TOO_LARGE;
    logMessage(2, "Collision mesh too large for the compressed mesh format: " +
                      limitText(*built.shape, built.limits) + ". Nothing was written.");
    return false;
  }
  if (!built.code) {
    logMessage(2, "No collision triangles left after filtering degenerate triangles.");
    return false;
  }

  const std::string changed = CollisionBlockWriter::writeQuantisation(*data, *built.shape);
  if (!changed.empty())
    logMessage(1, "Template's compressed mesh settings (" + changed +
                      ") did not match the built data; the built values were written.");
  CollisionBlockWriter::writeMoppCode(*mopp, *built.code, hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
  CollisionBlockWriter::writeShapeData(*data, *built.shape, materialTable);
  fillResult = ADD_COLLISION_OK;
  return true;
}

}  // namespace Vennatrope
