/*
 * Moves a built compressed mesh shape and its MOPP code into NIF blocks, and reads the code back.
 * The MOPP code goes through the generic record fields: moppFields resolves the struct field and
 * its member indices, codeRecord finds the one record behind it, and both writeMoppCode and
 * readMoppCode go through that record. writeShapeData rebuilds every list from the shape over the
 * block's current entries. writeQuantisation overwrites only the fields that differ and reports
 * their old values.
 */
#include "engine/CollisionBlockWriter.h"

#include <cstring>
#include <sstream>

#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/hkpMoppCode.h"

namespace Vennatrope {

namespace {

// Chunks store no reference to another chunk's data.
constexpr uint16_t NO_CHUNK_REFERENCE = 0xFFFF;

// The "MOPP Code" struct of a tree shape block, reached through the generic fields because the
// typed accessors keep an older view of its bytes.
struct MoppCodeFields {
  nif::detail::FieldKey code{"MOPP Code"};
  int size = nif::detail::StructFieldIndex("hkpMoppCode", "Data Size");
  int buildType = nif::detail::StructFieldIndex("hkpMoppCode", "Build Type");
  int data = nif::detail::StructFieldIndex("hkpMoppCode", "Data");
};
// A function-local static, so the field lookups run once, on the first call, and C++ makes that
// first initialisation thread-safe.
const MoppCodeFields& moppFields() {
  static const MoppCodeFields fields;
  return fields;
}

const nif::detail::Record* codeRecord(const nif::bhkMoppBvTreeShape& block) {
  const int i = block.Idx(moppFields().code);
  // A missing field, or a slot holding other than exactly one record, counts as no code: null is
  // returned.
  if (i < 0 || block.Fields().slots[i].count != 1) return nullptr;
  return &block.Fields().recs[block.Fields().slots[i].begin];
}

nif::Vector4 toNif(const hkVector4& v) {
  return nif::Vector4(v.x, v.y, v.z, v.w);
}

template <class T>
std::vector<uint16_t> toVector(const hkArray<T>& a) {
  return std::vector<uint16_t>(a.begin(), a.end());
}

uint32_t floatBits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

}  // namespace

void CollisionBlockWriter::writeMoppCode(nif::bhkMoppBvTreeShape& block, const hkpMoppCode& code,
                                         uint8_t buildType) {
  const hkVector4& offset = code.m_info.m_offset;
  block.SetMoppOrigin(nif::Vector3(offset.x, offset.y, offset.z));
  block.SetMoppScale(offset.w);
  // By the time this throws, origin and scale have already been stored in the block.
  if (codeRecord(block) == nullptr) throw nif::NifError(block.GetIDString() + ": no MOPP code field");
  const int i = block.Idx(moppFields().code);
  // The same record codeRecord checked, now reached for writing.
  nif::detail::Record& rec = block.MutableFields().recs[block.Fields().slots[i].begin];
  const size_t size = size_t(code.m_data.getSize());
  // The byte count goes both into "Data Size" and into the array's stored length, so the two
  // always agree.
  rec.SetScalar(moppFields().size, static_cast<int64_t>(size));
  nif::detail::WritePlain(rec, moppFields().buildType, buildType);
  nif::detail::WritePlainArray(rec, moppFields().data, code.m_data.begin(), size,
                               static_cast<uint32_t>(size));
}

std::vector<uint8_t> CollisionBlockWriter::readMoppCode(const nif::bhkMoppBvTreeShape& block,
                                                        uint8_t* buildType) {
  const nif::detail::Record* rec = codeRecord(block);
  // No code field: an empty result, and buildType is left as the caller had it.
  if (rec == nullptr) return {};
  if (buildType != nullptr) *buildType = nif::detail::ReadPlain<uint8_t>(*rec, moppFields().buildType);
  return nif::detail::ReadPlainArray<uint8_t>(*rec, moppFields().data);
}

void CollisionBlockWriter::writeShapeData(nif::bhkCompressedMeshShapeData& data,
                                          const hkpCompressedMeshShape& shape,
                                          const std::vector<nif::bhkCMSDMaterial>& materials) {
  data.SetBoundsMin(toNif(shape.m_bounds.m_min));
  data.SetBoundsMax(toNif(shape.m_bounds.m_max));

  const uint32_t numBigVerts = uint32_t(shape.m_bigVertices.getSize());
  data.SetNumBigVerts(numBigVerts);
  std::vector<nif::Vector4> bigVerts = data.GetBigVerts();
  bigVerts.resize(numBigVerts);
  for (uint32_t i = 0; i < numBigVerts; ++i) bigVerts[i] = toNif(shape.m_bigVertices[int(i)]);
  data.SetBigVerts(bigVerts);

  const uint32_t numBigTris = uint32_t(shape.m_bigTriangles.getSize());
  data.SetNumBigTris(numBigTris);
  // Starting from the block's list keeps, in entries that already existed, any fields the loop
  // does not set; entries added by resize start default-constructed.
  std::vector<nif::bhkCMSDBigTris> bigTris = data.GetBigTris();
  bigTris.resize(numBigTris);
  for (uint32_t i = 0; i < numBigTris; ++i) {
    const hkpCompressedMeshShape::BigTriangle& t = shape.m_bigTriangles[int(i)];
    nif::bhkCMSDBigTris& out = bigTris[i];
    out.triangle1 = t.m_a;
    out.triangle2 = t.m_b;
    out.triangle3 = t.m_c;
    // The shape's material and welding code land in the fields the block type names unknownInt1
    // and unknownShort1.
    out.unknownInt1 = t.m_material;
    out.unknownShort1 = t.m_weldingInfo;
  }
  data.SetBigTris(bigTris);

  const uint32_t numTransforms = uint32_t(shape.m_transforms.getSize());
  data.SetNumTransforms(numTransforms);
  std::vector<nif::bhkCMSDTransform> transforms = data.GetChunkTransforms();
  transforms.resize(numTransforms);
  for (uint32_t i = 0; i < numTransforms; ++i) {
    const hkQsTransform& t = shape.m_transforms[int(i)];
    const hkVector4& q = t.m_rotation.m_vec;
    transforms[i].translation = toNif(t.m_translation);
    transforms[i].rotation = nif::Quaternion(q.x, q.y, q.z, q.w);
  }
  data.SetChunkTransforms(transforms);

  // The material table is stored as the caller gives it, not derived from the shape.
  data.SetChunkMaterials(materials);

  const size_t numChunks = size_t(shape.m_chunks.getSize());
  std::vector<nif::bhkCMSDChunk> chunks = data.GetChunks();
  chunks.resize(numChunks);
  for (size_t i = 0; i < numChunks; ++i) {
    const hkpCompressedMeshShape::Chunk& c = shape.m_chunks[int(i)];
    nif::bhkCMSDChunk& out = chunks[i];
    out.translation = toNif(c.m_offset);
    out.materialIndex = c.m_materialInfo;
    // Every chunk gets the same marker, since no chunk points at another's data.
    out.unknownShort1 = NO_CHUNK_REFERENCE;
    out.transformIndex = c.m_transformIndex;
    // toVector converts each element to uint16_t, and each count is taken from the converted list,
    // so list and count cannot disagree.
    out.vertices = toVector(c.m_vertices);
    out.numVertices = uint32_t(out.vertices.size());
    out.indices = toVector(c.m_indices);
    out.numIndices = uint32_t(out.indices.size());
    out.strips = toVector(c.m_stripLengths);
    out.numStrips = uint32_t(out.strips.size());
    // The chunk's welding codes are stored in the block's indices2 list.
    out.indices2 = toVector(c.m_weldingInfo);
    out.numIndices2 = uint32_t(out.indices2.size());
  }
  data.SetChunks(chunks);
}

std::string CollisionBlockWriter::writeQuantisation(nif::bhkCompressedMeshShapeData& data,
                                                    const hkpCompressedMeshShape& shape) {
  std::ostringstream changed;
  const auto note = [&changed](const char* name, const std::string& value) {
    // tellp() is 0 until the first note, so ", " goes only between entries.
    changed << (changed.tellp() > 0 ? ", " : "") << name << " " << value;
  };
  const auto hex = [](uint32_t v) {
    std::ostringstream s;
    s << "0x" << std::hex << std::uppercase << v;
    return s.str();
  };
  // Bit patterns are compared, so 0.0 against -0.0 counts as a change, while two NaNs with the
  // same bits do not.
  if (floatBits(data.GetError()) != floatBits(shape.m_error)) {
    std::ostringstream value;
    // The old value is printed with the stream's default six significant digits, e.g. 0.001 as
    // "0.001".
    value << data.GetError();
    note("Error", value.str());
    data.SetError(shape.m_error);
  }
  if (data.GetBitsPerIndex() != uint32_t(shape.m_bitsPerIndex)) {
    note("Bits Per Index", std::to_string(data.GetBitsPerIndex()));
    data.SetBitsPerIndex(uint32_t(shape.m_bitsPerIndex));
  }
  if (data.GetBitsPerWIndex() != uint32_t(shape.m_bitsPerWIndex)) {
    note("Bits Per W Index", std::to_string(data.GetBitsPerWIndex()));
    data.SetBitsPerWIndex(uint32_t(shape.m_bitsPerWIndex));
  }
  if (data.GetMaskWIndex() != uint32_t(shape.m_wIndexMask)) {
    // Masks are reported in upper-case hex, e.g. 255 as "0xFF".
    note("Mask W Index", hex(data.GetMaskWIndex()));
    data.SetMaskWIndex(uint32_t(shape.m_wIndexMask));
  }
  if (data.GetMaskIndex() != uint32_t(shape.m_indexMask)) {
    note("Mask Index", hex(data.GetMaskIndex()));
    data.SetMaskIndex(uint32_t(shape.m_indexMask));
  }
  // For example "Bits Per Index 16, Mask Index 0xFFFF" when two fields changed.
  return changed.str();
}

}  // namespace Vennatrope
