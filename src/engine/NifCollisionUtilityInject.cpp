// Filling the template's collision chain with data built from the conversion's geometries.

#include <cmath>
#include <sstream>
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

// The log line and the conversion's result for a mesh within its limits that got no MOPP code.
struct BuildFailure {
  std::string text;
  int32_t result;
};

BuildFailure buildFailure(MoppBuildFailure failure) {
  const std::string notWritten = " Nothing was written.";
  switch (failure) {
    case MoppBuildFailure::NO_PRIMITIVES:
      // Every triangle the sources gave was degenerate, or there was none.
      return {"No collision triangles left after filtering degenerate triangles.", ADD_COLLISION_NO_GEOMETRY};
    case MoppBuildFailure::TOO_MANY_PRIMITIVES:
      return {"Collision mesh too large for the MOPP code: too many triangles for one build." + notWritten,
              ADD_COLLISION_MESH_TOO_LARGE};
    case MoppBuildFailure::NON_FINITE_EXTENT:
      return {"No MOPP code could be built: a collision triangle has a coordinate that is not finite." +
                  notWritten,
              ADD_COLLISION_WRITE_FAILED};
    case MoppBuildFailure::NO_CUT:
      return {"No MOPP code could be built: no splitting plane was found for part of the collision mesh." +
                  notWritten,
              ADD_COLLISION_WRITE_FAILED};
    case MoppBuildFailure::NONE:
      break;
  }
  return {"No MOPP code could be built for the collision mesh." + notWritten, ADD_COLLISION_WRITE_FAILED};
}

// Largest deviation from the identity transform that still counts as none; real files store the
// identity rotation's w as 0.99999994.
constexpr float IDENTITY_TOLERANCE = 1.0e-5f;

bool near(float value, float wanted) {
  return std::fabs(value - wanted) <= IDENTITY_TOLERANCE;
}

// The game places a bhkRigidBodyT's shape by the body's own transform; a plain body's is ignored.
bool movesItsShape(const nif::bhkRigidBody& body) {
  if (dynamic_cast<const nif::bhkRigidBodyT*>(&body) == nullptr) return false;
  const nif::Vector4 t = body.GetTranslation();
  const nif::Quaternion r = body.GetRotation();
  const bool identity = near(t.x, 0) && near(t.y, 0) && near(t.z, 0) && near(r.x, 0) && near(r.y, 0) &&
                        near(r.z, 0) && near(std::fabs(r.w), 1);
  return !identity;
}

std::string transformText(const nif::bhkRigidBody& body) {
  const nif::Vector4 t = body.GetTranslation();
  const nif::Quaternion r = body.GetRotation();
  std::ostringstream text;
  text << "the translation (" << t.x << ", " << t.y << ", " << t.z << ") and the rotation (" << r.x << ", "
       << r.y << ", " << r.z << ", " << r.w << ")";
  return text.str();
}

}  // namespace

CollisionFill NifCollisionUtility::createCollisionNode(GeometryList& geometries,
                                                       nif::Ref<nif::bhkCollisionObject> templ,
                                                       nif::Ref<nif::NiNode> target) {
  CollisionFill fill;
  fill.collision = templ;
  if (!templ) return fill;
  const nif::Ref<nif::bhkRigidBody> body = nif::DynamicCast<nif::bhkRigidBody>(templ->GetBody());
  const nif::Ref<nif::bhkMoppBvTreeShape> mopp =
      body ? nif::DynamicCast<nif::bhkMoppBvTreeShape>(body->GetShape()) : nullptr;
  const nif::Ref<nif::bhkCompressedMeshShape> shape =
      mopp ? nif::DynamicCast<nif::bhkCompressedMeshShape>(mopp->GetShape()) : nullptr;
  const nif::Ref<nif::bhkCompressedMeshShapeData> data = shape ? shape->GetData() : nullptr;

  if (data) {
    // A failed build leaves every block as the template had it; the caller stops on the result.
    fill.result = injectCollisionData(geometries, mopp, data);
    if (fill.result != ADD_COLLISION_OK) return fill;
    shape->SetTarget(target.get());
    // The body stays as the template has it; the user may want another template.
    if (movesItsShape(*body))
      logMessage(LOG_TYPE_WARNING,
                 "Template's rigid body " + body->GetIDString() + " has " + transformText(*body) +
                     " (x, y, z, w): the game moves the new collision by this transform. Choose a "
                     "template whose rigid body has neither to keep the collision on the mesh.");
  } else {
    logMessage(LOG_TYPE_WARNING,
               "Template's collision chain is incomplete: its own collision was kept and the "
               "source geometry was not used.");
  }
  // The library refuses to attach a collision object whose target is set.
  templ->SetTarget(nullptr);
  return fill;
}

int32_t NifCollisionUtility::injectCollisionData(GeometryList& geometries,
                                                 nif::Ref<nif::bhkMoppBvTreeShape> mopp,
                                                 nif::Ref<nif::bhkCompressedMeshShapeData> data) {
  if (!mopp || !data || geometries.empty()) return ADD_COLLISION_NO_GEOMETRY;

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
    logMessage(LOG_TYPE_ERROR, "Collision mesh too large for the compressed mesh format: " +
                                   limitText(*built.shape, built.limits) + ". Nothing was written.");
    return ADD_COLLISION_MESH_TOO_LARGE;
  }
  if (!built.code) {
    const BuildFailure failure = buildFailure(built.moppFailure);
    logMessage(LOG_TYPE_ERROR, failure.text);
    return failure.result;
  }

  const std::string changed = CollisionBlockWriter::writeQuantisation(*data, *built.shape);
  if (!changed.empty())
    logMessage(LOG_TYPE_WARNING, "Template's compressed mesh settings (" + changed +
                                     ") did not match the built data; the built values were written.");
  CollisionBlockWriter::writeMoppCode(*mopp, *built.code, hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
  CollisionBlockWriter::writeShapeData(*data, *built.shape, materialTable);
  return ADD_COLLISION_OK;
}

}  // namespace Vennatrope
