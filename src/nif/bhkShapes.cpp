// Collision objects, rigid bodies and shapes.
#include <cstring>
#include <stdexcept>

#include "nif/Codec.h"
#include "nif/NiAVObject.h"
#include "nif/NiCollisionObject.h"
#include "nif/bhkCompressedMeshShape.h"
#include "nif/bhkCompressedMeshShapeData.h"
#include "nif/bhkMoppBvTreeShape.h"
#include "nif/bhkRigidBody.h"

namespace nif {

namespace {
// Byte offset of a field in a struct of fixed layout.
uint32_t PackedOffset(const char* type, const char* field) {
  // Adds up the packed sizes of the fields ahead of `field`. If "Translation" came after a 4-byte
  // basic field and a 16-byte compound, its offset would be 20.
  const schema::CompoundDef& def = *schema::Schema::Get().Find(type);
  uint32_t at = 0;
  for (const schema::FieldDef& f : def.fields) {
    if (f.name == field) return at;
    // Array lengths are evaluated with no record, so only fields whose length is a constant
    // expression give meaningful offsets.
    const int64_t count = f.len ? schema::Eval(*f.len, nullptr, 0) : 1;
    at += static_cast<uint32_t>(count) * (f.basic ? f.basic->size : schema::PackedSize(*f.compound, 0));
  }
  // Reached only when the type has no field of that name; the throw happens when F() is first
  // built.
  throw std::logic_error(std::string("schema has no field ") + type + "." + field);
}

struct Bhk {
  detail::FieldKey target{"Target"};
  detail::FieldKey body{"Body"};
  detail::FieldKey worldShape{"Shape"};
  detail::FieldKey treeShape{"Shape"};
  detail::FieldKey moppCode{"MOPP Code"};
  int codeSize = detail::StructFieldIndex("hkpMoppCode", "Data Size");
  int codeOffset = detail::StructFieldIndex("hkpMoppCode", "Offset");
  int codeBuildType = detail::StructFieldIndex("hkpMoppCode", "Build Type");
  int codeData = detail::StructFieldIndex("hkpMoppCode", "Data");
  detail::FieldKey cmsTarget{"Target"};
  detail::FieldKey cmsData{"Data"};
  detail::FieldKey bodyInfo{"Rigid Body Info"};
  // Byte offsets inside the packed "Rigid Body Info" field, computed once from the schema and used
  // by PackedValue and SetPackedValue.
  uint32_t bodyTranslation = PackedOffset("bhkRigidBodyCInfo2010", "Translation");
  uint32_t bodyRotation = PackedOffset("bhkRigidBodyCInfo2010", "Rotation");
};
const Bhk& F() {
  static const Bhk f;
  return f;
}
}  // namespace

Ref<NiAVObject> NiCollisionObject::GetTarget() const {
  return DynamicCast<NiAVObject>(GetLink(Idx(F().target)));
}
void NiCollisionObject::SetTarget(NiAVObject* target) {
  SetLink(Idx(F().target), target);
}

Ref<bhkWorldObject> bhkNiCollisionObject::GetBody() const {
  return DynamicCast<bhkWorldObject>(GetLink(Idx(F().body)));
}
void bhkNiCollisionObject::SetBody(bhkWorldObject* body) {
  SetLink(Idx(F().body), body);
}

bhkCollisionObject::bhkCollisionObject() : bhkNiCollisionObject(TypeNamed("bhkCollisionObject")) {}

Ref<bhkShape> bhkWorldObject::GetShape() const {
  return DynamicCast<bhkShape>(GetLink(Idx(F().worldShape)));
}
void bhkWorldObject::SetShape(bhkShape* shape) {
  SetLink(Idx(F().worldShape), shape);
}

bhkRigidBody::bhkRigidBody() : bhkEntity(TypeNamed("bhkRigidBody")) {}

namespace {
// A value at byte `at` of a packed struct field; the default when the field is absent or short.
template <class T>
T PackedValue(const detail::Record& r, int fi, uint32_t at, T v = T()) {
  // Reads only when the whole value fits inside the slot. A Vector4 at offset 16 needs a slot of
  // at least 32 bytes; otherwise the default `v` is returned.
  if (fi >= 0 && at + sizeof(T) <= r.slots[fi].bytes)
    std::memcpy(&v, r.raw.data() + r.slots[fi].begin + at, sizeof(T));
  return v;
}
template <class T>
void SetPackedValue(detail::Record& r, int fi, uint32_t at, const T& v) {
  // Under the same bounds rule as PackedValue, a write that would not fit inside the slot is
  // dropped without an error.
  if (fi >= 0 && at + sizeof(T) <= r.slots[fi].bytes)
    std::memcpy(r.raw.data() + r.slots[fi].begin + at, &v, sizeof(T));
}
}  // namespace

Vector4 bhkRigidBody::GetTranslation() const {
  return PackedValue<Vector4>(m_rec, Idx(F().bodyInfo), F().bodyTranslation);
}
void bhkRigidBody::SetTranslation(const Vector4& translation) {
  SetPackedValue(m_rec, Idx(F().bodyInfo), F().bodyTranslation, translation);
}
Quaternion bhkRigidBody::GetRotation() const {
  return PackedValue<Quaternion>(m_rec, Idx(F().bodyInfo), F().bodyRotation);
}
void bhkRigidBody::SetRotation(const Quaternion& rotation) {
  SetPackedValue(m_rec, Idx(F().bodyInfo), F().bodyRotation, rotation);
}
bhkRigidBodyT::bhkRigidBodyT() : bhkRigidBody(TypeNamed("bhkRigidBodyT")) {}

Ref<bhkShape> bhkBvTreeShape::GetShape() const {
  return DynamicCast<bhkShape>(GetLink(Idx(F().treeShape)));
}
void bhkBvTreeShape::SetShape(bhkShape* shape) {
  SetLink(Idx(F().treeShape), shape);
}

bhkMoppBvTreeShape::bhkMoppBvTreeShape() : bhkBvTreeShape(TypeNamed("bhkMoppBvTreeShape")) {}

namespace {
// The "MOPP Code" struct of a tree shape (a type without one gets an empty stand-in).
detail::Record& Code(const NiObject& o) {
  // A real record is returned only when the block has the field and it holds exactly one struct.
  const int i = o.Idx(F().moppCode);
  if (i >= 0 && o.Fields().slots[i].count == 1)
    return const_cast<detail::Record&>(o.Fields().recs[o.Fields().slots[i].begin]);
  // This thread-local fallback is re-initialised on every call, so writes made to it by a block
  // without "MOPP Code" are lost on the next call and reach no block.
  static thread_local detail::Record empty;
  detail::InitRecord(empty, *schema::Schema::Get().Find("hkpMoppCode"), 0);
  return empty;
}
}  // namespace

Vector3 bhkMoppBvTreeShape::GetMoppOrigin() const {
  // The "Offset" Vector4 carries the origin in x, y and z and the scale in w.
  const Vector4 o = detail::ReadPlain<Vector4>(Code(*this), F().codeOffset);
  return Vector3(o.x, o.y, o.z);
}

void bhkMoppBvTreeShape::SetMoppOrigin(const Vector3& origin) {
  detail::Record& c = Code(*this);
  // Read, modify, write, so that setting the origin keeps the scale in w.
  Vector4 o = detail::ReadPlain<Vector4>(c, F().codeOffset);
  o.x = origin.x;
  o.y = origin.y;
  o.z = origin.z;
  detail::WritePlain(c, F().codeOffset, o);
}

float bhkMoppBvTreeShape::GetMoppScale() const {
  return detail::ReadPlain<Vector4>(Code(*this), F().codeOffset).w;
}

void bhkMoppBvTreeShape::SetMoppScale(float scale) {
  detail::Record& c = Code(*this);
  // Same read, modify, write as SetMoppOrigin, so the origin in x, y and z is kept.
  Vector4 o = detail::ReadPlain<Vector4>(c, F().codeOffset);
  o.w = scale;
  detail::WritePlain(c, F().codeOffset, o);
}

std::vector<uint8_t> bhkMoppBvTreeShape::GetMoppCode() const {
  const detail::Record& c = Code(*this);
  // The stored "Data" holds code bytes 1..n-1 plus the trailing byte. For build type B and Data
  // [c1, c2, T] the result is [B, c1, c2], with n = 3.
  std::vector<uint8_t> data = detail::ReadPlainArray<uint8_t>(c, F().codeData);
  if (data.empty()) return {};
  data.pop_back();
  data.insert(data.begin(), detail::ReadPlain<uint8_t>(c, F().codeBuildType));
  return data;
}

void bhkMoppBvTreeShape::SetMoppCode(const std::vector<uint8_t>& bytes) {
  detail::Record& c = Code(*this);
  std::vector<uint8_t> data = detail::ReadPlainArray<uint8_t>(c, F().codeData);
  const uint8_t buildType = detail::ReadPlain<uint8_t>(c, F().codeBuildType);
  // The byte that follows the classic "MOPP Data" stays where it is relative to the end.
  const uint8_t trailing = data.empty() ? buildType : data.back();
  // An empty code moves the trailing byte into the build-type field and clears Data.
  if (bytes.empty()) {
    detail::WritePlain(c, F().codeBuildType, trailing);
    data.clear();
  } else {
    // The inverse of GetMoppCode: [B, c1, c2] stores build type B and Data [c1, c2, T], keeping
    // the old trailing byte T.
    detail::WritePlain(c, F().codeBuildType, bytes[0]);
    data.assign(bytes.begin() + 1, bytes.end());
    data.push_back(trailing);
  }
  if (bytes.size() > 0xFFFFFFFFu) throw NifError(GetIDString() + ": MOPP code too long");
  // "Data Size" gets n, the full code length; the non-empty case also stores n bytes in Data, n-1
  // code bytes plus the trailing byte.
  c.SetScalar(F().codeSize, static_cast<int64_t>(bytes.size()));
  detail::WritePlainArray(c, F().codeData, data, static_cast<uint32_t>(data.size()));
}

bhkCompressedMeshShape::bhkCompressedMeshShape() : bhkShape(TypeNamed("bhkCompressedMeshShape")) {}

Ref<bhkCompressedMeshShapeData> bhkCompressedMeshShape::GetData() const {
  return DynamicCast<bhkCompressedMeshShapeData>(GetLink(Idx(F().cmsData)));
}
void bhkCompressedMeshShape::SetData(bhkCompressedMeshShapeData* data) {
  SetLink(Idx(F().cmsData), data);
}
Ref<NiAVObject> bhkCompressedMeshShape::GetTarget() const {
  return DynamicCast<NiAVObject>(GetLink(Idx(F().cmsTarget)));
}
void bhkCompressedMeshShape::SetTarget(NiAVObject* target) {
  SetLink(Idx(F().cmsTarget), target);
}

}  // namespace nif
