#include "nif/NiObject.h"

#include <map>
#include <stdexcept>

#include "nif/Codec.h"
#include "nif/Factory.h"
#include "nif/NiCollisionObject.h"
#include "nif/NiGeometry.h"
#include "nif/NiGeometryData.h"
#include "nif/NiNode.h"
#include "nif/bhkCompressedMeshShape.h"
#include "nif/bhkCompressedMeshShapeData.h"
#include "nif/bhkMoppBvTreeShape.h"
#include "nif/bhkRigidBody.h"

namespace nif {

namespace {
thread_local int tReading = 0;
}

namespace {
int gNextKey = 0;
}

detail::FieldKey::FieldKey(const char* n) : name(n), id(gNextKey++) {}

int NiObject::Idx(const detail::FieldKey& key) const {
  const auto& def = static_cast<const schema::CompoundDef&>(*m_type);
  if (key.id >= static_cast<int>(def.keyCache.size())) def.keyCache.resize(key.id + 1, -2);
  int& i = def.keyCache[key.id];
  if (i == -2) i = def.FieldIndex(key.name);
  return i;
}

NiObject::NiObject(const Type& type) : m_type(&type) {
  if (!tReading) detail::InitRecord(m_rec, static_cast<const schema::CompoundDef&>(type), 0);
}

NiObject::~NiObject() = default;

bool NiObject::BeingRead() {
  return tReading != 0;
}

std::string NiObject::GetIDString() const {
  return m_blockIndex >= 0 ? m_type->GetTypeName() + " #" + std::to_string(m_blockIndex)
                           : m_type->GetTypeName();
}

std::string NiObject::Dump(size_t maxElems) const {
  std::string out;
  detail::DumpRecord(
      out, m_rec, 1,
      [](const RefObject* o) {
        auto* n = static_cast<const NiObject*>(o);
        return n->GetBlockIndex() >= 0
                   ? "#" + std::to_string(n->GetBlockIndex()) + " " + n->GetType().GetTypeName()
                   : n->GetType().GetTypeName() + " (new)";
      },
      maxElems);
  return out;
}

NiObject* NiObject::GetLink(int fi, uint32_t k) const {
  if (fi < 0) return nullptr;
  const detail::Slot& s = m_rec.slots[fi];
  if (k >= s.count) return nullptr;
  const detail::LinkVal& lv = m_rec.links[s.begin + k];
  return static_cast<NiObject*>(lv.ref ? lv.ref.get() : lv.ptr.get());
}

void NiObject::SetLink(int fi, NiObject* target, uint32_t k) {
  if (fi < 0) return;
  const detail::Slot& s = m_rec.slots[fi];
  if (k >= s.count) return;
  detail::LinkVal& lv = m_rec.links[s.begin + k];
  if (m_rec.Field(fi).basic->kind == schema::Kind::Ptr) {
    lv.ptr.reset(target);
    lv.ref = nullptr;
  } else {
    lv.ref = target;
    lv.ptr.reset();
  }
}

std::vector<NiObject*> NiObject::GetLinks(int fi) const {
  if (fi < 0) return {};
  std::vector<NiObject*> out(m_rec.slots[fi].count);
  for (uint32_t k = 0; k < out.size(); ++k) out[k] = GetLink(fi, k);
  return out;
}

void NiObject::SetLinks(int fi, const std::vector<NiObject*>& targets) {
  if (fi < 0) return;
  m_rec.Resize(fi, static_cast<uint32_t>(targets.size()));
  for (uint32_t k = 0; k < targets.size(); ++k) SetLink(fi, targets[k], k);
}

std::string NiObject::GetString(int fi) const {
  if (fi < 0) return {};
  const detail::Slot& s = m_rec.slots[fi];
  return s.count ? m_rec.strs[s.begin].text : std::string();
}

void NiObject::SetString(int fi, const std::string& text) {
  if (fi < 0) return;
  const detail::Slot& s = m_rec.slots[fi];
  if (!s.count) return;
  detail::StrVal& sv = m_rec.strs[s.begin];
  sv.text = text;
  sv.null = false;
  sv.outsideTable = false;
  sv.index = detail::kNoIndex;
}

// ---- factory

namespace detail {

namespace {
struct Registry {
  std::map<std::string, schema::CompoundDef::Factory, std::less<>> byName;
  Registry() {
    byName = {
        {"NiObject", &Factory::Make<NiObject>},
        {"NiObjectNET", &Factory::Make<NiObjectNET>},
        {"NiAVObject", &Factory::Make<NiAVObject>},
        {"NiNode", &Factory::Make<NiNode>},
        {"BSFadeNode", &Factory::Make<BSFadeNode>},
        {"RootCollisionNode", &Factory::Make<RootCollisionNode>},
        {"NiGeometry", &Factory::Make<NiGeometry>},
        {"NiTriShape", &Factory::Make<NiTriShape>},
        {"NiGeometryData", &Factory::Make<NiGeometryData>},
        {"NiTriShapeData", &Factory::Make<NiTriShapeData>},
        {"NiCollisionObject", &Factory::Make<NiCollisionObject>},
        {"bhkNiCollisionObject", &Factory::Make<bhkNiCollisionObject>},
        {"bhkCollisionObject", &Factory::Make<bhkCollisionObject>},
        {"bhkRefObject", &Factory::Make<bhkRefObject>},
        {"bhkSerializable", &Factory::Make<bhkSerializable>},
        {"bhkShape", &Factory::Make<bhkShape>},
        {"bhkWorldObject", &Factory::Make<bhkWorldObject>},
        {"bhkEntity", &Factory::Make<bhkEntity>},
        {"bhkRigidBody", &Factory::Make<bhkRigidBody>},
        {"bhkRigidBodyT", &Factory::Make<bhkRigidBodyT>},
        {"bhkBvTreeShape", &Factory::Make<bhkBvTreeShape>},
        {"bhkMoppBvTreeShape", &Factory::Make<bhkMoppBvTreeShape>},
        {"bhkCompressedMeshShape", &Factory::Make<bhkCompressedMeshShape>},
        {"bhkCompressedMeshShapeData", &Factory::Make<bhkCompressedMeshShapeData>},
    };
  }
};
}  // namespace

schema::CompoundDef::Factory Factory::For(const schema::CompoundDef& def) {
  if (def.factory) return def.factory;
  static const Registry reg;
  for (const schema::CompoundDef* d = &def; d; d = d->parent) {
    auto it = reg.byName.find(d->Name());
    if (it != reg.byName.end()) {
      def.factory = it->second;
      return def.factory;
    }
  }
  throw std::logic_error("block type " + def.Name() + " does not derive from NiObject");
}

NiObject* Factory::CreateForRead(const schema::CompoundDef& def, int blockIndex,
                                 std::shared_ptr<const FileOrigin> origin) {
  auto make = For(def);
  ++tReading;
  NiObject* o;
  try {
    o = make(def);
  } catch (...) {
    --tReading;
    throw;
  }
  --tReading;
  o->m_blockIndex = blockIndex;
  o->m_origin = std::move(origin);
  return o;
}

const std::shared_ptr<const FileOrigin>& Factory::Origin(const NiObject& o) {
  return o.m_origin;
}

const Type& Factory::TypeNamed(const char* name) {
  const Type* t = Type::Find(name);
  if (!t) throw std::logic_error(std::string("schema has no block type ") + name);
  return *t;
}

}  // namespace detail

Ref<NiObject> CreateObject(const std::string& typeName) {
  const schema::CompoundDef* d = schema::Schema::Get().Block(typeName);
  if (!d) throw NifError("unknown block type \"" + typeName + "\"");
  return Ref<NiObject>(detail::Factory::For(*d)(*d));
}

}  // namespace nif
