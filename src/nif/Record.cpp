/*
 * Implements Record's number access and the resizing of one field inside the parallel storage
 * lists. Each storage class (plain bytes, links, strings, lines, nested records) keeps its
 * elements in its own vector, and each field's Slot gives where its elements begin and how many
 * there are. Resize grows or shrinks one field's segment in the matching vector, then Shift moves
 * the begin of every later field stored in that vector by the same amount so the slots stay in
 * step. ReplaceRecs empties a field through Resize and inserts the new records. StructFieldIndex
 * looks up field positions by name in the schema.
 */
#include "nif/Record.h"

#include <stdexcept>

#include "nif/Codec.h"

namespace nif {
namespace detail {

// Returns 0 for an absent field (fi < 0), an element past the field's count, or a field that is
// not a basic type.
int64_t Record::Scalar(int fi, uint32_t k) const {
  if (fi < 0) return 0;
  const Slot& s = slots[fi];
  const schema::FieldDef& f = def->fields[fi];
  if (k >= s.count || !f.basic) return 0;
  const uint32_t size = f.basic->size;
  const uint8_t* p = raw.data() + s.begin + static_cast<size_t>(k) * size;
  uint64_t v = 0;
  // Copies at most 8 bytes into the low bytes of v; wider elements are cut to 8.
  std::memcpy(&v, p, size > 8 ? 8 : size);
  if (f.basic->kind == schema::Kind::Int && size < 8) {
    // Sign-extends narrow signed values: for size 2 and bytes FE FF, v is 0xFFFE, sign 0x8000,
    // (0xFFFE ^ 0x8000) - 0x8000 gives -2.
    const uint64_t sign = 1ull << (size * 8 - 1);
    v = (v ^ sign) - sign;
  }
  return static_cast<int64_t>(v);
}

void Record::SetScalar(int fi, int64_t v) {
  if (fi < 0) return;
  const Slot& s = slots[fi];
  const schema::FieldDef& f = def->fields[fi];
  // Writes nothing for a field with no elements; only element 0 is touched, in the field's own
  // width.
  if (s.count == 0 || !f.basic) return;
  uint64_t u = static_cast<uint64_t>(v);
  std::memcpy(raw.data() + s.begin, &u, f.basic->size > 8 ? 8 : f.basic->size);
}

namespace {
// Moves the begin of every later field of the same storage class by delta.
void Shift(Record& r, int fi, int64_t delta) {
  // Only fields of the same storage class index into the same vector, so only their begins move.
  const schema::Storage st = r.def->fields[fi].storage;
  for (size_t j = fi + 1; j < r.slots.size(); ++j)
    if (r.def->fields[j].storage == st) r.slots[j].begin = static_cast<uint32_t>(r.slots[j].begin + delta);
}

template <class V>
void SpliceList(V& list, Slot& s, uint32_t count) {
  // Drops the surplus at the end of the field's segment, or inserts default values right after its
  // last element.
  if (count < s.count)
    list.erase(list.begin() + s.begin + count, list.begin() + s.begin + s.count);
  else
    list.insert(list.begin() + s.begin + s.count, count - s.count, typename V::value_type{});
}
}  // namespace

void Record::Resize(int fi, uint32_t count, uint32_t elemSize) {
  if (fi < 0) return;
  Slot& s = slots[fi];
  const schema::FieldDef& f = def->fields[fi];
  int64_t delta = 0;
  switch (f.storage) {
    case schema::Storage::Plain: {
      // For Plain fields the segment is measured in bytes: count * elemSize, so 3 elements of 12
      // bytes need 36 bytes.
      const uint32_t bytes = count * elemSize;
      if (bytes < s.bytes)
        raw.erase(raw.begin() + s.begin + bytes, raw.begin() + s.begin + s.bytes);
      else
        raw.insert(raw.begin() + s.begin + s.bytes, bytes - s.bytes, 0);
      // Plain fields shift later begins by the change in bytes; the other classes shift by the
      // change in element count, computed before s.count is updated.
      delta = static_cast<int64_t>(bytes) - s.bytes;
      s.bytes = bytes;
      break;
    }
    case schema::Storage::Link:
      SpliceList(links, s, count);
      break;
    case schema::Storage::Str:
      SpliceList(strs, s, count);
      break;
    case schema::Storage::Line:
      SpliceList(lines, s, count);
      break;
    case schema::Storage::Rec: {
      const uint32_t old = s.count;
      SpliceList(recs, s, count);
      // New nested records are set up from the field's struct type with argument 0.
      for (uint32_t k = old; k < count; ++k) InitRecord(recs[s.begin + k], *f.compound, 0);
      break;
    }
  }
  if (f.storage != schema::Storage::Plain) delta = static_cast<int64_t>(count) - s.count;
  s.count = count;
  Shift(*this, fi, delta);
}

void Record::ReplaceRecs(int fi, std::vector<Record> elems) {
  if (fi < 0) return;
  // Emptying first removes the old records and moves later Rec fields back; the insert and the
  // Shift below then move them forward by the new count.
  Resize(fi, 0);
  Slot& s = slots[fi];
  recs.insert(recs.begin() + s.begin, std::make_move_iterator(elems.begin()),
              std::make_move_iterator(elems.end()));
  s.count = static_cast<uint32_t>(elems.size());
  Shift(*this, fi, static_cast<int64_t>(elems.size()));
}

}  // namespace detail
}  // namespace nif

namespace nif {
namespace detail {
// Throws std::logic_error when the type is unknown or lacks the field, so a bad name fails at the
// first lookup.
int StructFieldIndex(const char* type, const char* field) {
  const schema::CompoundDef* d = schema::Schema::Get().Find(type);
  const int i = d ? d->FieldIndex(field) : -1;
  if (i < 0) throw std::logic_error(std::string("schema has no field ") + type + "." + field);
  return i;
}
}  // namespace detail
}  // namespace nif
