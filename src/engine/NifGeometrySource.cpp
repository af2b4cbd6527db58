// The engine's NIF collision source: root lookup and the walk over nodes and shapes.

#include <algorithm>
#include <exception>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/InputFile.h"
#include "engine/NifCollisionUtility.h"
#include "engine/ReadFailure.h"
#include "engine/VertexCheck.h"

namespace Vennatrope {

namespace {

// NIF units to physics units.
constexpr float NIF_SCALE = 0.0143f;

// Why a collision-source mode found nothing, by the mode and its name in the dialog.
std::string noTrianglesReason(int32_t mode) {
  const std::string lead = "the file holds no collision triangles for the collision source ";
  switch (mode) {
    case COLL_TYPE_COLLISION_DATA:
      return lead +
             "'Collision data' (mode 0): no NiTriShape with triangle data below a RootCollisionNode "
             "child of its root";
    case COLL_TYPE_COLLISION_FALLBACK_MESH:
      return lead + "'Collision fallback Mesh' (mode 1): no NiTriShape with triangle data below its root";
    default:
      return lead +
             "'Mesh Data' (mode 2): no NiTriShape with triangle data below its root outside its "
             "RootCollisionNode children";
  }
}

// Whose file a root is read from, by the log prefix the driver and the source reader use.
FileRole roleOfPrefix(const std::string& prefix) {
  if (prefix == "target") return FileRole::MESH;
  if (prefix == "collSource") return FileRole::COLLISION_SOURCE;
  return FileRole::OTHER;
}

// At most this many shapes are named in the warning about shapes without a material.
constexpr size_t NAMED_SHAPES = 5;

// At most this many blocks with string indices outside the table get a line of their own.
constexpr size_t NAMED_BLOCKS = 5;

}  // namespace

nif::Ref<nif::NiObject> NifCollisionUtility::readNifRoot(const std::string& path, FileRole role) {
  std::string reason;
  try {
    InputFile file;
    if (file.open(path, reason)) {
      // Only the part the header says the reader needs, never the whole of a huge file.
      const nif::NifFile nif =
          nif::ReadNifFileFrom(file.size(), [&](std::vector<uint8_t>& bytes, uint64_t n) {
            if (!file.readUpTo(bytes, n, reason)) throw std::runtime_error(reason);
          });
      warnOfOutsideStringIndices(nif.outsideStringIndices, role, path);
      return nif.root;
    }
  } catch (const std::bad_alloc&) {
    reason = "out of memory";
  } catch (const std::exception& e) {
    reason = e.what();
  }
  logMessage(LOG_TYPE_ERROR, readFailure(role, path, reason));
  return nullptr;
}

void NifCollisionUtility::warnOfOutsideStringIndices(const std::vector<std::string>& blocks, FileRole role,
                                                     const std::string& path) {
  // The indices are written back as they are, so the user learns of them before the mesh is.
  for (size_t i = 0; i < blocks.size() && i < NAMED_BLOCKS; ++i)
    logMessage(LOG_TYPE_WARNING,
               readWarning(role, path, blocks[i] + "; it reads as an empty text and is kept as it is."));
  if (blocks.size() > NAMED_BLOCKS)
    logMessage(LOG_TYPE_WARNING,
               readWarning(role, path,
                           std::to_string(blocks.size() - NAMED_BLOCKS) +
                               " more blocks hold string indices outside the string table."));
}

nif::Ref<nif::NiNode> NifCollisionUtility::getRootNodeFromNifFile(std::string path, std::string logPrefix,
                                                                  bool& fakedRoot) {
  // An unreadable file has no root; the caller reports the outcome after the reason logged here.
  const FileRole role = roleOfPrefix(logPrefix);
  const nif::Ref<nif::NiObject> root = readNifRoot(path, role);
  if (!root) return nullptr;
  if (nif::Ref<nif::NiNode> node = nif::DynamicCast<nif::NiNode>(root)) {
    logMessage(LOG_TYPE_INFO, logPrefix + " root is NiNode.");
    return node;
  }
  if (nif::Ref<nif::NiTriShape> shape = nif::DynamicCast<nif::NiTriShape>(root)) {
    nif::Ref<nif::NiNode> node = new nif::NiNode();
    node->AddChild(shape);
    fakedRoot = true;
    logMessage(LOG_TYPE_INFO, logPrefix + " root is NiTriShape.");
    return node;
  }
  const std::string type = root->GetType().GetTypeName();
  logMessage(LOG_TYPE_WARNING, logPrefix + " root has unhandled type: " + type);
  logMessage(LOG_TYPE_ERROR,
             readFailure(role, path, "its root is a " + type + ", not a NiNode or a NiTriShape"));
  return nullptr;
}

int32_t NifCollisionUtility::getGeometryFromNifFile(std::string path, GeometryList& out) {
  bool fakedRoot = false;
  const nif::Ref<nif::NiNode> root = getRootNodeFromNifFile(path, "collSource", fakedRoot);
  if (!root) return 3;
  // The shapes the walk finds without a material are the concern of this read only.
  shapesWithoutMaterial.clear();
  struct Forget {
    std::vector<std::pair<const GeometryList*, std::string>>& shapes;
    ~Forget() { shapes.clear(); }
  } forget{shapesWithoutMaterial};

  TransformStack transformStack;
  GeometryList meshGeometry;
  GeometryList collisionGeometry;
  try {
    // Only direct children of the root are collision geometry; the root's own transform is left
    // out so that everything ends in the root's frame.
    for (const nif::Ref<nif::NiAVObject>& child : root->GetChildren()) {
      if (nif::Ref<nif::NiTriShape> shape = nif::DynamicCast<nif::NiTriShape>(child))
        getGeometryFromTriShape(shape, meshGeometry, transformStack);
      else if (nif::Ref<nif::RootCollisionNode> collision = nif::DynamicCast<nif::RootCollisionNode>(child))
        getGeometryFromNode(collision, collisionGeometry, transformStack);
      else if (nif::Ref<nif::NiNode> node = nif::DynamicCast<nif::NiNode>(child))
        getGeometryFromNode(node, meshGeometry, transformStack);
    }
  } catch (const std::exception&) {
    return 3;
  }

  GeometryList* chosen = nullptr;
  switch (collTypeHandling) {
    case COLL_TYPE_COLLISION_DATA:
      chosen = &collisionGeometry;
      break;
    case COLL_TYPE_COLLISION_FALLBACK_MESH:
      chosen = collisionGeometry.empty() ? &meshGeometry : &collisionGeometry;
      break;
    case COLL_TYPE_MESH_DATA:
      chosen = &meshGeometry;
      break;
    default:
      return int32_t(out.size());
  }
  // The driver then reports that no geometry came; this says why.
  if (chosen->empty())
    logMessage(LOG_TYPE_ERROR,
               readFailure(FileRole::COLLISION_SOURCE, path, noTrianglesReason(collTypeHandling)));
  // A coordinate the builder cannot quantise would spoil the whole collision: refuse it here.
  for (size_t i = 0; i < chosen->size(); ++i) {
    const int vertex = findUnusableVertex((*chosen)[i]);
    if (vertex < 0) continue;
    logMessage(LOG_TYPE_ERROR, "collSource geometry " + std::to_string(i + 1) + " of " +
                                   std::to_string(chosen->size()) + ": vertex " + std::to_string(vertex) +
                                   " has a coordinate that is not a finite number within range.");
    return int32_t(out.size());
  }
  warnOfShapesWithoutMaterial(*chosen);
  out = std::move(*chosen);
  return int32_t(out.size());
}

void NifCollisionUtility::warnOfShapesWithoutMaterial(const GeometryList& chosen) {
  std::string named;
  size_t count = 0;
  for (const auto& [list, label] : shapesWithoutMaterial) {
    if (list != &chosen) continue;
    if (count < NAMED_SHAPES) named += (count > 0 ? ", " : "") + label;
    ++count;
  }
  if (count == 0) return;
  if (count > NAMED_SHAPES) named += " and " + std::to_string(count - NAMED_SHAPES) + " more";
  // The collision keeps material 0 for them; the user learns how to name the shapes instead.
  const bool one = count == 1;
  logMessage(LOG_TYPE_WARNING,
             std::to_string(count) + (one ? " shape carries" : " shapes carry") +
                 " no material (code 0), as " + (one ? "its name is" : "their names are") +
                 " no material name: " + named +
                 ". With the material \"Name of NiTriShape\", name each shape exactly as its "
                 "material in nif.xml, such as SKY_HAV_MAT_STONE.");
}

int32_t NifCollisionUtility::getGeometryFromNode(nif::Ref<nif::NiNode> node, GeometryList& out,
                                                 TransformStack& transformStack) {
  if (!node) return int32_t(out.size());
  transformStack.push_back(node->GetLocalTransform());
  // A nested RootCollisionNode is a node like any other here.
  for (const nif::Ref<nif::NiAVObject>& child : node->GetChildren()) {
    if (nif::Ref<nif::NiTriShape> shape = nif::DynamicCast<nif::NiTriShape>(child))
      getGeometryFromTriShape(shape, out, transformStack);
    else if (nif::Ref<nif::NiNode> inner = nif::DynamicCast<nif::NiNode>(child))
      getGeometryFromNode(inner, out, transformStack);
  }
  transformStack.pop_back();
  return int32_t(out.size());
}

int32_t NifCollisionUtility::getGeometryFromTriShape(nif::Ref<nif::NiTriShape> shape, GeometryList& out,
                                                     TransformStack& transformStack) {
  if (!shape) return int32_t(out.size());
  const nif::Ref<nif::NiTriShapeData> data = nif::DynamicCast<nif::NiTriShapeData>(shape->GetData());
  if (!data) return int32_t(out.size());
  const std::vector<nif::Vector3> vertices = data->GetVertices();
  const std::vector<nif::Triangle> triangles = data->GetTriangles();

  transformStack.push_back(shape->GetLocalTransform());
  hkGeometry geometry;
  geometry.m_vertices.reserveExactly(int(vertices.size()));
  for (nif::Vector3 v : vertices) {
    // Innermost first: the shape's own transform, then its nodes up to the root's child.
    for (size_t k = transformStack.size(); k-- > 0;) v = transformStack[k] * v;
    v *= NIF_SCALE;
    geometry.m_vertices.pushBack(hkVector4(v.x, v.y, v.z, 0.0f));
  }

  const std::string name = shape->GetName();
  const int material = static_cast<int>(materialCodeForShape(name, shape->GetBlockIndex()));
  if (matHandling == MAT_HANDLING_SHAPE_NAME && material == 0 && !triangles.empty())
    shapesWithoutMaterial.emplace_back(&out, "'" + name + "' (" + shape->GetIDString() + ")");
  // Indices come from the file as they are; one naming no vertex must not reach the builder.
  const size_t vertexCount = vertices.size();
  int dropped = 0;
  geometry.m_triangles.reserveExactly(int(triangles.size()));
  for (const nif::Triangle& t : triangles) {
    if (t.v1 >= vertexCount || t.v2 >= vertexCount || t.v3 >= vertexCount) {
      ++dropped;
      continue;
    }
    geometry.m_triangles.expandOne().set(t.v1, t.v2, t.v3, material);
  }
  if (dropped > 0)
    logMessage(LOG_TYPE_WARNING, shape->GetIDString() + " '" + name + "': " + std::to_string(dropped) +
                                     " triangles dropped, their indices name no vertex of the shape's data.");

  out.push_back(std::move(geometry));
  transformStack.pop_back();
  return int32_t(out.size());
}

}  // namespace Vennatrope
