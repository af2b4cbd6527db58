/*
 * Decodes a NIF file's compressed-mesh collision into kit objects. chains lists every tree block
 * whose shape is a compressed mesh with data. read loads the file and picks one chain: the only
 * one, or else the one under the scene root's collision body. toShape and toMoppCode then rebuild
 * a shape and a code from the chosen blocks.
 */
#include "CmsSampleReader.h"

#include <cstring>
#include <exception>

#include "NifMoppCodes.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/hkpMoppCode.h"

namespace {

hkVector4 toVector(const nif::Vector4& v) {
  return hkVector4(v.x, v.y, v.z, v.w);
}

template <typename T>
void copyArray(const std::vector<T>& from, hkArray<T>& to) {
  to.clear();
  if (!from.empty()) to.append(from.data(), int(from.size()));
}

}  // namespace

std::vector<CmsChain> CmsSampleReader::chains(const nif::NifFile& file) {
  std::vector<CmsChain> out;
  for (const auto& block : file.blocks) {
    // Blocks that are not MOPP trees, trees over other shapes, and shapes without data are skipped
    // silently.
    nif::Ref<nif::bhkMoppBvTreeShape> tree = nif::DynamicCast<nif::bhkMoppBvTreeShape>(block);
    if (!tree) continue;
    nif::Ref<nif::bhkCompressedMeshShape> shape =
        nif::DynamicCast<nif::bhkCompressedMeshShape>(tree->GetShape());
    if (!shape) continue;
    nif::Ref<nif::bhkCompressedMeshShapeData> data = shape->GetData();
    if (data) out.push_back(CmsChain{tree, data});
  }
  return out;
}

bool CmsSampleReader::read(const std::string& path, CmsSample& out, std::string& error) {
  try {
    // Read failures come as exceptions and are turned into the false-with-message result.
    out.file = nif::ReadNifFile(path);
  } catch (const std::exception& e) {
    error = e.what();
    return false;
  }
  const std::vector<CmsChain> all = chains(out.file);
  if (all.empty()) {
    error = path + ": no bhkMoppBvTreeShape over a bhkCompressedMeshShape with data";
    return false;
  }
  nif::Ref<nif::bhkMoppBvTreeShape> onRoot;
  // Follows root, then its bhkNiCollisionObject, then its body, then the body's shape. If any link
  // is missing or of another type, onRoot stays null and only a single-chain file can succeed.
  if (nif::Ref<nif::NiAVObject> root = nif::DynamicCast<nif::NiAVObject>(out.file.root)) {
    if (nif::Ref<nif::bhkNiCollisionObject> collision =
            nif::DynamicCast<nif::bhkNiCollisionObject>(root->GetCollisionObject())) {
      if (nif::Ref<nif::bhkWorldObject> body = collision->GetBody())
        onRoot = nif::DynamicCast<nif::bhkMoppBvTreeShape>(body->GetShape());
    }
  }
  for (const CmsChain& chain : all) {
    // A single chain is taken even when it is not on the root. With several chains, the first one
    // equal to onRoot wins.
    if (all.size() == 1 || chain.tree == onRoot) {
      out.tree = chain.tree;
      out.data = chain.data;
      return true;
    }
  }
  error =
      path + ": " + std::to_string(all.size()) + " compressed meshes, none on the root's collision object:";
  // Each candidate is listed with its block index and type, for example " block 4
  // bhkMoppBvTreeShape".
  for (const CmsChain& chain : all) error += " " + blockName(*chain.tree);
  return false;
}

std::string CmsSampleReader::blockName(const nif::NiObject& block) {
  return "block " + std::to_string(block.GetBlockIndex()) + " " + block.GetType().GetTypeName();
}

KitRef<hkpCompressedMeshShape> CmsSampleReader::toShape(const nif::bhkCompressedMeshShapeData& data,
                                                        float radius) {
  KitRef<hkpCompressedMeshShape> shape(new hkpCompressedMeshShape(int(data.GetBitsPerIndex()), radius));
  shape->m_error = data.GetError();
  // Every chunk carries a single material value, taken from the chunk's materialIndex below.
  shape->m_materialType = hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK;
  shape->m_bounds.m_min = toVector(data.GetBoundsMin());
  shape->m_bounds.m_max = toVector(data.GetBoundsMax());

  for (const nif::bhkCMSDTransform& t : data.GetChunkTransforms()) {
    // expandOne appends an element and returns it, so transforms, big triangles and chunks keep
    // the block's order and indices.
    hkQsTransform& q = shape->m_transforms.expandOne();
    q.m_translation = toVector(t.translation);
    q.m_rotation.m_vec.set(t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w);
    q.m_scale.set(1.0f, 1.0f, 1.0f, 0.0f);
  }
  for (const nif::Vector4& v : data.GetBigVerts()) shape->m_bigVertices.pushBack(toVector(v));
  for (const nif::bhkCMSDBigTris& t : data.GetBigTris()) {
    hkpCompressedMeshShape::BigTriangle& b = shape->m_bigTriangles.expandOne();
    b.m_a = t.triangle1;
    b.m_b = t.triangle2;
    b.m_c = t.triangle3;
    b.m_material = t.unknownInt1;
    b.m_weldingInfo = t.unknownShort1;
    b.m_transformIndex = hkpCompressedMeshShape::NO_INDEX;
  }
  for (const nif::bhkCMSDChunk& c : data.GetChunks()) {
    hkpCompressedMeshShape::Chunk& chunk = shape->m_chunks.expandOne();
    chunk.m_offset = toVector(c.translation);
    copyArray(c.vertices, chunk.m_vertices);
    copyArray(c.indices, chunk.m_indices);
    copyArray(c.strips, chunk.m_stripLengths);
    // The chunk's welding codes come from the block's indices2 list, one per strip index position.
    copyArray(c.indices2, chunk.m_weldingInfo);
    chunk.m_materialInfo = c.materialIndex;
    // Referencing chunks are read through this index elsewhere (weldingInfoOf,
    // MeshTriangles::chunk).
    chunk.m_reference = c.unknownShort1;
    chunk.m_transformIndex = c.transformIndex;
  }
  return shape;
}

KitRef<hkpMoppCode> CmsSampleReader::toMoppCode(const nif::bhkMoppBvTreeShape& tree) {
  return NifMoppCodes::toMoppCode(tree);
}
