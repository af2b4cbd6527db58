#pragma once
// Generic storage of one block or struct instance: every field of its schema type, in order.
// Numbers and fixed-layout structs are packed little-endian in `raw` (the file's own bytes),
// links, strings, texts and variable structs live in their own lists; `slots` says where
// each field's elements are.

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "nif/Ref.h"
#include "nif/Schema.h"

namespace nif {
namespace detail {

struct Slot {
  uint32_t begin = 0;  // byte offset in raw, or index into the field's list
  uint32_t count = 0;  // elements (0 when the field is absent)
  uint32_t bytes = 0;  // Plain: bytes in raw
};

struct LinkVal {
  Ref<RefObject> ref;      // ref fields: owns the target
  WeakRef<RefObject> ptr;  // ptr fields: sees the target while it lives
  int32_t pending = -1;    // block index while a file is being read
};

constexpr uint32_t kNoIndex = 0xFFFFFFFFu;

struct StrVal {
  uint32_t index = kNoIndex;  // index in the string table of the file it came from
  bool null = true;           // stored as "no string"
  // The index lies past the end of its file's table (real files have it): the text reads as
  // empty, the index is kept so that the file writes back as it was.
  bool outsideTable = false;
  std::string text;
};

class Record {
 public:
  const schema::CompoundDef* def = nullptr;
  int64_t arg = 0;
  std::vector<Slot> slots;
  std::vector<uint8_t> raw;
  std::vector<LinkVal> links;
  std::vector<StrVal> strs;
  std::vector<Record> recs;
  std::vector<std::string> lines;

  const schema::FieldDef& Field(int fi) const { return def->fields[fi]; }
  // Field indices below 0 (a field the type lacks) read as nothing and write nowhere.
  // Integer value of element k of a number field (sign- or zero-extended).
  int64_t Scalar(int fi, uint32_t k = 0) const;
  // Stores v into element 0 of a number field, in the field's own width.
  void SetScalar(int fi, int64_t v);
  // Sets the element count of field fi; new elements are zero / empty, surplus ones dropped.
  // For Plain fields `elemSize` gives the bytes per element.
  void Resize(int fi, uint32_t count, uint32_t elemSize = 0);
  // Replaces the elements of a Rec field.
  void ReplaceRecs(int fi, std::vector<Record> elems);
};

// Plain-field access in units of T: element k is the k-th sizeof(T) bytes of the field.
template <class T>
T ReadPlain(const Record& r, int fi, uint32_t k = 0) {
  T v{};
  if (fi < 0) return v;
  const Slot& s = r.slots[fi];
  if ((static_cast<size_t>(k) + 1) * sizeof(T) <= s.bytes)
    std::memcpy(&v, r.raw.data() + s.begin + static_cast<size_t>(k) * sizeof(T), sizeof(T));
  return v;
}
template <class T>
void WritePlain(Record& r, int fi, const T& v, uint32_t k = 0) {
  if (fi < 0) return;
  const Slot& s = r.slots[fi];
  if ((static_cast<size_t>(k) + 1) * sizeof(T) <= s.bytes)
    std::memcpy(r.raw.data() + s.begin + static_cast<size_t>(k) * sizeof(T), &v, sizeof(T));
}
// All bytes of a plain field as T values (an element may span several T).
template <class T>
std::vector<T> ReadPlainArray(const Record& r, int fi) {
  if (fi < 0) return {};
  const Slot& s = r.slots[fi];
  std::vector<T> out(s.bytes / sizeof(T));
  if (!out.empty()) std::memcpy(out.data(), r.raw.data() + s.begin, out.size() * sizeof(T));
  return out;
}
// Stores the `size` values as `count` elements of sizeof(T) * size / count bytes each.
template <class T>
void WritePlainArray(Record& r, int fi, const T* values, size_t size, uint32_t count) {
  if (fi < 0) return;
  const uint32_t bytes = static_cast<uint32_t>(size * sizeof(T));
  r.Resize(fi, count, count ? bytes / count : 0);
  if (bytes) std::memcpy(r.raw.data() + r.slots[fi].begin, values, bytes);
}
template <class T>
void WritePlainArray(Record& r, int fi, const std::vector<T>& v, uint32_t count) {
  WritePlainArray(r, fi, v.data(), v.size(), count);
}

// Calls fn(fieldDef, linkVal) for every link (ref or ptr) of r and its nested records, in field
// order; `R` is Record or const Record.
template <class R, class Fn>
void ForEachLink(R& r, Fn&& fn) {
  for (size_t i = 0; i < r.slots.size(); ++i) {
    const schema::FieldDef& f = r.def->fields[i];
    const Slot& s = r.slots[i];
    if (f.storage == schema::Storage::Link)
      for (uint32_t k = 0; k < s.count; ++k) fn(f, r.links[s.begin + k]);
    else if (f.storage == schema::Storage::Rec)
      for (uint32_t k = 0; k < s.count; ++k) ForEachLink(r.recs[s.begin + k], fn);
  }
}

// Calls fn for every ref target held by r and its nested records, in field order.
template <class Fn>
void ForEachRef(const Record& r, Fn&& fn) {
  ForEachLink(r, [&](const schema::FieldDef&, const LinkVal& lv) {
    if (lv.ref) fn(lv.ref.get());
  });
}

// Index of a field of a struct type; throws std::logic_error when missing.
int StructFieldIndex(const char* type, const char* field);

}  // namespace detail
}  // namespace nif
