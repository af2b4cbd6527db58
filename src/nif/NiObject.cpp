/*
 * Implements the block base: a per-thread read flag, field lookup by key through a per-type cache,
 * and the generic link and string accessors over the Record's slots. Each FieldKey gets a
 * sequential id, and Idx uses that id to index the type's keyCache, which is filled lazily with
 * the schema's field index. The accessors take the index Idx returns and do nothing, or return
 * empty, when it is -1 or when the element is past the slot's count. ReadScope raises the thread's
 * counter, so constructors skip record initialisation while the reader fills the fields from the
 * file.
 */
#include "nif/NiObject.h"

#include <stdexcept>

#include "nif/Codec.h"

namespace nif {

namespace {
// A counter rather than a flag, so nested ReadScopes keep BeingRead() true until the outermost one
// ends.
thread_local int tReading = 0;
}

namespace {
// Key ids are 0, 1, 2, … in construction order, and they stay dense so they can index keyCache
// directly.
int gNextKey = 0;
}

detail::FieldKey::FieldKey(const char* n) : name(n), id(gNextKey++) {}

int NiObject::Idx(const detail::FieldKey& key) const {
  const auto& def = static_cast<const schema::CompoundDef&>(*m_type);
  // -2 marks "not looked up yet", which is distinct from -1 for an absent field. A key with id 5
  // on a cache of 3 entries grows the cache to 6 entries, with -2 in the new ones.
  if (key.id >= static_cast<int>(def.keyCache.size())) def.keyCache.resize(key.id + 1, -2);
  int& i = def.keyCache[key.id];
  // Whatever FieldIndex returns is stored, so each name is searched for once per type, even when
  // the type lacks the field.
  if (i == -2) i = def.FieldIndex(key.name);
  return i;
}

NiObject::NiObject(const Type& type) : m_type(&type) {
  // Objects made outside a read get a fresh record; during a read, the record is filled from the
  // file instead.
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
  // Positions past the slot's count read as null rather than touching another field's links.
  if (k >= s.count) return nullptr;
  const detail::LinkVal& lv = m_rec.links[s.begin + k];
  // SetLink keeps only one of ref and ptr set, so whichever is present is the link.
  return static_cast<NiObject*>(lv.ref ? lv.ref.get() : lv.ptr.get());
}

void NiObject::SetLink(int fi, NiObject* target, uint32_t k) {
  if (fi < 0) return;
  const detail::Slot& s = m_rec.slots[fi];
  if (k >= s.count) return;
  detail::LinkVal& lv = m_rec.links[s.begin + k];
  // A Ptr-kind field holds its target in ptr, and any other kind holds it in ref. The unused
  // member is cleared.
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
  // The slot is resized first, so every k below is within the count that SetLink checks.
  m_rec.Resize(fi, static_cast<uint32_t>(targets.size()));
  for (uint32_t k = 0; k < targets.size(); ++k) SetLink(fi, targets[k], k);
}

std::string NiObject::GetString(int fi) const {
  if (fi < 0) return {};
  const detail::Slot& s = m_rec.slots[fi];
  // Only the first element of the slot is read, and a zero-count slot gives "".
  return s.count ? m_rec.strs[s.begin].text : std::string();
}

void NiObject::SetString(int fi, const std::string& text) {
  if (fi < 0) return;
  const detail::Slot& s = m_rec.slots[fi];
  if (!s.count) return;
  detail::StrVal& sv = m_rec.strs[s.begin];
  sv.text = text;
  // Clears the null, outside-table and index marks taken from the file, so the value is a plain
  // text that no longer refers to the file's string table.
  sv.null = false;
  sv.outsideTable = false;
  sv.index = detail::kNoIndex;
}

const Type& NiObject::TypeNamed(const char* name) {
  const Type* t = Type::Find(name);
  if (!t) throw std::logic_error(std::string("schema has no block type ") + name);
  return *t;
}

NiObject::ReadScope::ReadScope() {
  // Paired with the destructor's decrement; copying is deleted, so each increment is undone once.
  ++tReading;
}

NiObject::ReadScope::~ReadScope() {
  --tReading;
}

}  // namespace nif
