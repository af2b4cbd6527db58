/*
 * Gives typed access to the fields of a compressed mesh data block, all kept in the schema-driven
 * record m_rec. Field indices are looked up by name once, in the F() singleton, and each accessor
 * maps its key to this block's index through Idx. Scalars go through GetValue/SetValue. Lists are
 * read into the mutable caches, which each getter call refreshes. Big triangles are packed into
 * 12-byte entries by hand, and chunks become sub-records of the "bhkCMSChunk" compound. Each list
 * setter also writes the matching count, so a count and its list only drift apart when a count
 * setter is used alone.
 */
#include "nif/bhkCompressedMeshShapeData.h"

#include "nif/Codec.h"

namespace nif {

namespace {
// Names of the block's fields, plus the field indices inside one "bhkCMSChunk" sub-record,
// resolved once so that the accessors do no string lookups per call.
struct Cms {
  detail::FieldKey bitsPerIndex{"Bits Per Index"};
  detail::FieldKey bitsPerWIndex{"Bits Per W Index"};
  detail::FieldKey maskWIndex{"Mask W Index"};
  detail::FieldKey maskIndex{"Mask Index"};
  detail::FieldKey error{"Error"};
  detail::FieldKey aabb{"AABB"};
  detail::FieldKey numMaterials{"Num Materials"};
  detail::FieldKey materials{"Chunk Materials"};
  detail::FieldKey numTransforms{"Num Transforms"};
  detail::FieldKey transforms{"Chunk Transforms"};
  detail::FieldKey numBigVerts{"Num Big Verts"};
  detail::FieldKey bigVerts{"Big Verts"};
  detail::FieldKey numBigTris{"Num Big Tris"};
  detail::FieldKey bigTris{"Big Tris"};
  detail::FieldKey numChunks{"Num Chunks"};
  detail::FieldKey chunks{"Chunks"};
  // Layout used by SetChunks to initialise each new chunk record before its fields are written.
  const schema::CompoundDef* chunkDef = schema::Schema::Get().Find("bhkCMSChunk");
  int cTranslation = detail::StructFieldIndex("bhkCMSChunk", "Translation");
  int cMaterial = detail::StructFieldIndex("bhkCMSChunk", "Material Index");
  int cReference = detail::StructFieldIndex("bhkCMSChunk", "Reference");
  int cTransform = detail::StructFieldIndex("bhkCMSChunk", "Transform Index");
  int cNumVertices = detail::StructFieldIndex("bhkCMSChunk", "Num Vertices");
  int cVertices = detail::StructFieldIndex("bhkCMSChunk", "Vertices");
  int cNumIndices = detail::StructFieldIndex("bhkCMSChunk", "Num Indices");
  int cIndices = detail::StructFieldIndex("bhkCMSChunk", "Indices");
  int cNumStrips = detail::StructFieldIndex("bhkCMSChunk", "Num Strips");
  int cStrips = detail::StructFieldIndex("bhkCMSChunk", "Strips");
  int cNumWelding = detail::StructFieldIndex("bhkCMSChunk", "Num Welding Info");
  int cWelding = detail::StructFieldIndex("bhkCMSChunk", "Welding Info");
};
// Function-local static, so the schema is first queried on the first accessor call, and the C++
// rules for static initialisation make that single construction thread-safe.
const Cms& F() {
  static const Cms f;
  return f;
}

// GetArray/SetArray move these records as raw bytes, so their in-memory sizes must equal their
// file sizes: 16 for Vector4, 8 for two uint32 values, and 32 for a Vector4 plus a 16-byte
// Quaternion.
static_assert(sizeof(Vector4) == 16 && sizeof(bhkCMSDMaterial) == 8 && sizeof(bhkCMSDTransform) == 32,
              "records copied as file bytes");

// Big triangles take 12 bytes in the file: v1 v2 v3 (ushort), material (uint), welding (ushort).
constexpr size_t kBigTriSize = 12;

// Narrows the record's scalar for field `fi` to 32 bits; chunk sub-records use it with their own
// field indices.
uint32_t Count(const detail::Record& r, int fi) {
  return static_cast<uint32_t>(r.Scalar(fi));
}
}  // namespace

bhkCompressedMeshShapeData::bhkCompressedMeshShapeData()
    : bhkRefObject(TypeNamed("bhkCompressedMeshShapeData")) {}

uint32_t bhkCompressedMeshShapeData::GetBitsPerIndex() const {
  return GetValue<uint32_t>(Idx(F().bitsPerIndex));
}
void bhkCompressedMeshShapeData::SetBitsPerIndex(uint32_t v) {
  SetValue(Idx(F().bitsPerIndex), v);
}
uint32_t bhkCompressedMeshShapeData::GetBitsPerWIndex() const {
  return GetValue<uint32_t>(Idx(F().bitsPerWIndex));
}
void bhkCompressedMeshShapeData::SetBitsPerWIndex(uint32_t v) {
  SetValue(Idx(F().bitsPerWIndex), v);
}
uint32_t bhkCompressedMeshShapeData::GetMaskWIndex() const {
  return GetValue<uint32_t>(Idx(F().maskWIndex));
}
void bhkCompressedMeshShapeData::SetMaskWIndex(uint32_t v) {
  SetValue(Idx(F().maskWIndex), v);
}
uint32_t bhkCompressedMeshShapeData::GetMaskIndex() const {
  return GetValue<uint32_t>(Idx(F().maskIndex));
}
void bhkCompressedMeshShapeData::SetMaskIndex(uint32_t v) {
  SetValue(Idx(F().maskIndex), v);
}
float bhkCompressedMeshShapeData::GetError() const {
  return GetValue<float>(Idx(F().error));
}
void bhkCompressedMeshShapeData::SetError(float v) {
  SetValue(Idx(F().error), v);
}

// The AABB field holds Min then Max, 16 bytes each.
Vector4 bhkCompressedMeshShapeData::GetBoundsMin() const {
  // Element 0 of the two-element AABB field is the minimum and element 1 is the maximum.
  return GetValue<Vector4>(Idx(F().aabb), 0);
}
Vector4 bhkCompressedMeshShapeData::GetBoundsMax() const {
  return GetValue<Vector4>(Idx(F().aabb), 1);
}
void bhkCompressedMeshShapeData::SetBoundsMin(const Vector4& v) {
  SetValue(Idx(F().aabb), v, 0);
}
void bhkCompressedMeshShapeData::SetBoundsMax(const Vector4& v) {
  SetValue(Idx(F().aabb), v, 1);
}

uint32_t bhkCompressedMeshShapeData::GetNumMaterials() const {
  return Count(m_rec, Idx(F().numMaterials));
}
// Writes only the count; the "Chunk Materials" list keeps its length until SetChunkMaterials is
// called.
void bhkCompressedMeshShapeData::SetNumMaterials(uint32_t n) {
  m_rec.SetScalar(Idx(F().numMaterials), n);
}
uint32_t bhkCompressedMeshShapeData::GetNumTransforms() const {
  return Count(m_rec, Idx(F().numTransforms));
}
void bhkCompressedMeshShapeData::SetNumTransforms(uint32_t n) {
  m_rec.SetScalar(Idx(F().numTransforms), n);
}
uint32_t bhkCompressedMeshShapeData::GetNumBigVerts() const {
  return Count(m_rec, Idx(F().numBigVerts));
}
void bhkCompressedMeshShapeData::SetNumBigVerts(uint32_t n) {
  m_rec.SetScalar(Idx(F().numBigVerts), n);
}
uint32_t bhkCompressedMeshShapeData::GetNumBigTris() const {
  return Count(m_rec, Idx(F().numBigTris));
}
void bhkCompressedMeshShapeData::SetNumBigTris(uint32_t n) {
  m_rec.SetScalar(Idx(F().numBigTris), n);
}
uint32_t bhkCompressedMeshShapeData::GetNumChunks() const {
  return Count(m_rec, Idx(F().numChunks));
}
void bhkCompressedMeshShapeData::SetNumChunks(uint32_t n) {
  m_rec.SetScalar(Idx(F().numChunks), n);
}

// Reads the field again on every call into m_materials, so a held reference sees its contents
// replaced by the next call.
const std::vector<bhkCMSDMaterial>& bhkCompressedMeshShapeData::GetChunkMaterials() const {
  m_materials = GetArray<bhkCMSDMaterial>(Idx(F().materials));
  return m_materials;
}
uint32_t bhkCompressedMeshShapeData::SetChunkMaterials(const std::vector<bhkCMSDMaterial>& list) {
  SetArray(Idx(F().materials), list);
  // The count follows the list just stored, e.g. a list of 4 materials sets "Num Materials" to 4.
  m_rec.SetScalar(Idx(F().numMaterials), static_cast<int64_t>(list.size()));
  return static_cast<uint32_t>(list.size());
}

const std::vector<bhkCMSDTransform>& bhkCompressedMeshShapeData::GetChunkTransforms() const {
  m_transforms = GetArray<bhkCMSDTransform>(Idx(F().transforms));
  return m_transforms;
}
uint32_t bhkCompressedMeshShapeData::SetChunkTransforms(const std::vector<bhkCMSDTransform>& list) {
  SetArray(Idx(F().transforms), list);
  m_rec.SetScalar(Idx(F().numTransforms), static_cast<int64_t>(list.size()));
  return static_cast<uint32_t>(list.size());
}

const std::vector<Vector4>& bhkCompressedMeshShapeData::GetBigVerts() const {
  m_bigVerts = GetArray<Vector4>(Idx(F().bigVerts));
  return m_bigVerts;
}
uint32_t bhkCompressedMeshShapeData::SetBigVerts(const std::vector<Vector4>& list) {
  SetArray(Idx(F().bigVerts), list);
  m_rec.SetScalar(Idx(F().numBigVerts), static_cast<int64_t>(list.size()));
  return static_cast<uint32_t>(list.size());
}

const std::vector<bhkCMSDBigTris>& bhkCompressedMeshShapeData::GetBigTris() const {
  m_bigTris.clear();
  const int fi = Idx(F().bigTris);
  // A negative index means this block's type has no such field, and the result is then an empty
  // list.
  if (fi < 0) return m_bigTris;
  const detail::Slot& s = m_rec.slots[fi];
  // Sized from the slot's element count, while the loop also stops at the slot's byte length. For
  // example, a count of 3 with only 24 bytes fills 2 entries and leaves the third zeroed.
  m_bigTris.assign(s.count, bhkCMSDBigTris{});
  const uint8_t* p = m_rec.raw.data() + s.begin;
  for (uint32_t k = 0; k < s.count && (k + 1) * kBigTriSize <= s.bytes; ++k, p += kBigTriSize) {
    bhkCMSDBigTris& t = m_bigTris[k];
    // The struct has alignment padding between its members, so its layout differs from the 12-byte
    // file entry; each member is copied from its file offset (0, 2, 4, 6 and 10).
    std::memcpy(&t.triangle1, p, 2);
    std::memcpy(&t.triangle2, p + 2, 2);
    std::memcpy(&t.triangle3, p + 4, 2);
    std::memcpy(&t.unknownInt1, p + 6, 4);
    std::memcpy(&t.unknownShort1, p + 10, 2);
  }
  return m_bigTris;
}
uint32_t bhkCompressedMeshShapeData::SetBigTris(const std::vector<bhkCMSDBigTris>& list) {
  // One 12-byte entry per triangle, e.g. 2 triangles give a 24-byte buffer.
  std::vector<uint8_t> bytes(list.size() * kBigTriSize);
  uint8_t* p = bytes.data();
  for (const bhkCMSDBigTris& t : list) {
    std::memcpy(p, &t.triangle1, 2);
    std::memcpy(p + 2, &t.triangle2, 2);
    std::memcpy(p + 4, &t.triangle3, 2);
    std::memcpy(p + 6, &t.unknownInt1, 4);
    std::memcpy(p + 10, &t.unknownShort1, 2);
    p += kBigTriSize;
  }
  // Stores the packed bytes with the triangle count as the array's element count, then sets "Num
  // Big Tris" to match.
  detail::WritePlainArray(m_rec, Idx(F().bigTris), bytes, static_cast<uint32_t>(list.size()));
  m_rec.SetScalar(Idx(F().numBigTris), static_cast<int64_t>(list.size()));
  return static_cast<uint32_t>(list.size());
}

const std::vector<bhkCMSDChunk>& bhkCompressedMeshShapeData::GetChunks() const {
  const Cms& f = F();
  m_chunks.clear();
  const int fi = Idx(f.chunks);
  if (fi < 0) return m_chunks;
  const detail::Slot& s = m_rec.slots[fi];
  // The chunks sit as consecutive sub-records in m_rec.recs, starting at the slot's begin and
  // counting slot.count entries.
  m_chunks.assign(s.count, bhkCMSDChunk{});
  for (uint32_t k = 0; k < s.count; ++k) {
    const detail::Record& r = m_rec.recs[s.begin + k];
    bhkCMSDChunk& c = m_chunks[k];
    c.translation = detail::ReadPlain<Vector4>(r, f.cTranslation);
    c.materialIndex = detail::ReadPlain<uint32_t>(r, f.cMaterial);
    // "Reference" is read into unknownShort1.
    c.unknownShort1 = detail::ReadPlain<uint16_t>(r, f.cReference);
    c.transformIndex = detail::ReadPlain<uint16_t>(r, f.cTransform);
    c.numVertices = Count(r, f.cNumVertices);
    c.vertices = detail::ReadPlainArray<uint16_t>(r, f.cVertices);
    c.numIndices = Count(r, f.cNumIndices);
    c.indices = detail::ReadPlainArray<uint16_t>(r, f.cIndices);
    c.numStrips = Count(r, f.cNumStrips);
    c.strips = detail::ReadPlainArray<uint16_t>(r, f.cStrips);
    // The welding info count and values are read into numIndices2 and indices2.
    c.numIndices2 = Count(r, f.cNumWelding);
    c.indices2 = detail::ReadPlainArray<uint16_t>(r, f.cWelding);
  }
  return m_chunks;
}

uint32_t bhkCompressedMeshShapeData::SetChunks(const std::vector<bhkCMSDChunk>& list) {
  const Cms& f = F();
  // All chunk records are built in this local vector first, so a throw for chunk k leaves the
  // block's existing chunks and count untouched.
  std::vector<detail::Record> recs(list.size());
  for (size_t k = 0; k < list.size(); ++k) {
    const bhkCMSDChunk& c = list[k];
    // Throws when a count differs from the length of its list, e.g. numIndices 6 with 5 indices;
    // the message names the chunk index and both numbers.
    auto check = [&](const char* what, uint32_t n, size_t have) {
      if (n != have)
        throw NifError(GetIDString() + ": chunk " + std::to_string(k) + " has " + what + " " +
                       std::to_string(n) + " but " + std::to_string(have) + " values");
    };
    check("Num Vertices", c.numVertices, c.vertices.size());
    // Vertices are stored as three 16-bit values each, so a count of 7 is refused even when it
    // equals vertices.size().
    if (c.numVertices % 3 != 0)
      throw NifError(GetIDString() + ": chunk " + std::to_string(k) + " has Num Vertices " +
                     std::to_string(c.numVertices) + ", not a multiple of 3");
    check("Num Indices", c.numIndices, c.indices.size());
    check("Num Strips", c.numStrips, c.strips.size());
    check("Num Indices 2", c.numIndices2, c.indices2.size());
    detail::Record& r = recs[k];
    // Starts each chunk from the compound's default layout before its plain fields are written.
    detail::InitRecord(r, *f.chunkDef, 0);
    detail::WritePlain(r, f.cTranslation, c.translation);
    detail::WritePlain(r, f.cMaterial, c.materialIndex);
    detail::WritePlain(r, f.cReference, c.unknownShort1);
    detail::WritePlain(r, f.cTransform, c.transformIndex);
    r.SetScalar(f.cNumVertices, c.numVertices);
    r.SetScalar(f.cNumIndices, c.numIndices);
    r.SetScalar(f.cNumStrips, c.numStrips);
    r.SetScalar(f.cNumWelding, c.numIndices2);
    // The vertex array is counted in vertices rather than values: 9 values give an element count
    // of 3.
    detail::WritePlainArray(r, f.cVertices, c.vertices, c.numVertices / 3);
    detail::WritePlainArray(r, f.cIndices, c.indices, c.numIndices);
    detail::WritePlainArray(r, f.cStrips, c.strips, c.numStrips);
    detail::WritePlainArray(r, f.cWelding, c.indices2, c.numIndices2);
  }
  // Swaps in all new chunk records at once, then writes "Num Chunks" from the list length.
  m_rec.ReplaceRecs(Idx(f.chunks), std::move(recs));
  m_rec.SetScalar(Idx(f.numChunks), static_cast<int64_t>(list.size()));
  return static_cast<uint32_t>(list.size());
}

}  // namespace nif
