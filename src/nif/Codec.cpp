/*
 * Reads, lays out, re-fits, writes and dumps schema-described records through a single field
 * walker, Walk, which is paired with one mode object per task. For each field, Walk computes
 * presence, element count, argument and element size from values that earlier fields produced. It
 * then calls the mode's handler for that storage kind, which reads bytes, fills defaults, copies
 * from an old record, writes bytes or prints text. A Record keeps its data in per-kind lists (raw
 * bytes, links, strings, lines, nested records) plus one Slot per field: where its elements start,
 * how many there are and, for raw data, how many bytes.
 */
#include "nif/Codec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "nif/NifError.h"

namespace nif {
namespace detail {

using schema::CompoundDef;
using schema::EvalError;
using schema::FieldDef;
using schema::Kind;
using schema::Storage;

namespace {

// Walk fails beyond this nesting depth, so a deeply nested or recursive schema ends in a NifError
// rather than unbounded recursion.
constexpr int kMaxDepth = 64;

// Row lengths of a widths array are read from an earlier array of numbers.
uint64_t SumRows(const Record& r, int src, uint64_t rows) {
  // Values of 0 or below add nothing. For example, widths [2, -1, 4] over 3 rows give 6.
  uint64_t total = 0;
  for (uint64_t k = 0; k < rows; ++k) {
    int64_t v = r.Scalar(src, static_cast<uint32_t>(k));
    if (v > 0) total += static_cast<uint64_t>(v);
  }
  return total;
}

// Walks the fields of `def` over record r. Mode supplies Begin, the per-storage handlers and
// Fail; the walker evaluates conditions, lengths and arguments from the values already
// handled, the same way in every direction.
template <class Mode>
void Walk(Mode& m, Record& r, const CompoundDef& def, int64_t arg, int depth) {
  if (depth > kMaxDepth) m.Fail(nullptr, "structures nested too deeply");
  // vals holds the value each value slot received, and fieldOf the index of the field that set it.
  // Both are local to this compound and start as 0 and -1.
  int64_t vals[schema::kMaxSlots];
  int16_t fieldOf[schema::kMaxSlots];
  std::fill_n(vals, def.numSlots, 0);
  std::fill_n(fieldOf, def.numSlots, static_cast<int16_t>(-1));
  m.Begin(r, def, arg);
  const int n = static_cast<int>(def.fields.size());
  for (int i = 0; i < n; ++i) {
    const FieldDef& f = def.fields[i];
    uint64_t count = 0;
    int64_t argv = 0;
    uint32_t es = f.elemSize;
    bool present = true;
    try {
      // For an absent field, count stays 0 but the handler still runs, so the field gets an empty
      // Slot.
      present = !f.cond || schema::Eval(*f.cond, vals, arg) != 0;
      if (present) {
        if (!f.len) {
          count = 1;
        } else {
          const int64_t l = schema::Eval(*f.len, vals, arg);
          // Each factor is held to 32 bits, so the product of length and width below cannot exceed
          // 64 bits before the count check.
          if (l < 0 || l > 0xFFFFFFFFll) m.Fail(&f, "length " + std::to_string(l) + " is out of range");
          if (f.width) {
            const int64_t w = schema::Eval(*f.width, vals, arg);
            if (w < 0 || w > 0xFFFFFFFFll) m.Fail(&f, "row width " + std::to_string(w) + " is out of range");
            count = static_cast<uint64_t>(l) * static_cast<uint64_t>(w);
          } else if (f.widthsSlot >= 0) {
            // Row lengths come from the field that filled widthsSlot. If no field did, have is 0
            // and any positive row count fails.
            const int src = fieldOf[f.widthsSlot];
            const uint64_t have = src >= 0 ? r.slots[src].count : 0;
            if (static_cast<uint64_t>(l) > have)
              m.Fail(&f, std::to_string(l) + " rows, but only " + std::to_string(have) + " row lengths");
            // For example, l = 2 over widths [3, 0, 5] gives 3 elements.
            count = l > 0 ? SumRows(r, src, static_cast<uint64_t>(l)) : 0;
          } else {
            count = static_cast<uint64_t>(l);
          }
          if (count > 0xFFFFFFFFull)
            m.Fail(&f, "element count " + std::to_string(count) + " is out of range");
        }
      }
      // The argument is evaluated even when the field is absent.
      if (f.arg) argv = schema::Eval(*f.arg, vals, arg);
      // A packed compound's size depends on its argument, so the element size is recomputed here.
      if (f.argSized) es = schema::PackedSize(*f.compound, argv);
    } catch (const EvalError&) {
      // Any EvalError from this field's expressions becomes the mode's failure, naming the field.
      m.Fail(&f, "its layout does not compute (division by zero or size overflow)");
    }
    // count has been checked to fit 32 bits, or is 0 or 1, so this narrowing keeps its value.
    const uint32_t c = static_cast<uint32_t>(count);
    switch (f.storage) {
      case Storage::Plain:
        m.Plain(r, f, i, present, c, es, argv);
        break;
      case Storage::Link:
        m.Links(r, f, i, present, c);
        break;
      case Storage::Str:
        m.Strs(r, f, i, present, c);
        break;
      case Storage::Line:
        m.Lines(r, f, i, present, c);
        break;
      case Storage::Rec:
        m.Recs(r, f, i, present, c, argv, depth);
        break;
    }
    // Only a present field updates its slot. An absent one leaves the slot at its previous value,
    // which is 0 unless an earlier field set it.
    if (present && f.valueSlot >= 0) {
      vals[f.valueSlot] = r.Scalar(i, 0);
      fieldOf[f.valueSlot] = static_cast<int16_t>(i);
    }
  }
}

// Only def, arg and the slots are reset. The data lists are appended to, and each Slot's begin is
// taken from the current list size.
void BeginFresh(Record& r, const CompoundDef& def, int64_t arg) {
  r.def = &def;
  r.arg = arg;
  r.slots.assign(def.fields.size(), Slot{});
}

// ---- reading

struct ReadMode {
  // src.data holds the file's bytes. pos moves from the record's start towards end and must not
  // pass it.
  const ReadSource& src;
  size_t pos, end;
  const std::string& where;

  [[noreturn]] void Fail(const FieldDef* f, const std::string& msg) const {
    std::string s = where + " at byte " + std::to_string(pos);
    if (f) s += ", field \"" + f->name + "\"";
    throw NifError(s + ": " + msg);
  }
  void Need(const FieldDef& f, uint32_t count, uint64_t elemSize) const {
    // The product is formed in 64 bits. For example, 0xFFFFFFFF elements of 4 bytes are compared
    // as about 16 GiB rather than wrapping.
    const uint64_t bytes = count * elemSize;
    if (bytes > end - pos)
      Fail(&f, std::to_string(count) + " elements of " + std::to_string(elemSize) + " bytes need " +
                   std::to_string(bytes) + " bytes, " + std::to_string(end - pos) + " are left in the block");
  }
  uint32_t U32() {
    uint32_t v;
    std::memcpy(&v, src.data + pos, 4);
    pos += 4;
    return v;
  }

  void Begin(Record& r, const CompoundDef& def, int64_t arg) { BeginFresh(r, def, arg); }
  void Plain(Record& r, const FieldDef& f, int i, bool, uint32_t count, uint32_t es, int64_t) {
    Need(f, count, es);
    const uint32_t bytes = count * es;
    // Need has already checked that bytes fit in what is left of the block.
    r.slots[i] = Slot{static_cast<uint32_t>(r.raw.size()), count, bytes};
    r.raw.insert(r.raw.end(), src.data + pos, src.data + pos + bytes);
    pos += bytes;
  }
  void Links(Record& r, const FieldDef& f, int i, bool, uint32_t count) {
    Need(f, count, 4);
    r.slots[i] = Slot{static_cast<uint32_t>(r.links.size()), count, 0};
    for (uint32_t k = 0; k < count; ++k) {
      const int32_t v = static_cast<int32_t>(U32());
      // -1 means no link. Any other negative value, or an index at or past numBlocks, fails.
      if (v < -1 || (v >= 0 && static_cast<uint32_t>(v) >= src.numBlocks)) {
        // pos is stepped back so the error reports the byte where the bad link starts.
        pos -= 4;
        Fail(&f, "refers to block " + std::to_string(v) + ", outside the " + std::to_string(src.numBlocks) +
                     " blocks of the file");
      }
      LinkVal lv;
      lv.pending = v;
      r.links.push_back(std::move(lv));
    }
  }
  void Strs(Record& r, const FieldDef& f, int i, bool, uint32_t count) {
    Need(f, count, 4);
    r.slots[i] = Slot{static_cast<uint32_t>(r.strs.size()), count, 0};
    for (uint32_t k = 0; k < count; ++k) {
      const uint32_t v = U32();
      StrVal s;
      // kNoIndex leaves the StrVal as default-built. An index past the table keeps the index with
      // outsideTable set and no text, so the writer can reproduce it.
      if (v != kNoIndex) {
        s.index = v;
        s.null = false;
        if (v < src.strings->size())
          s.text = (*src.strings)[v];
        else
          s.outsideTable = true;
      }
      r.strs.push_back(std::move(s));
    }
  }
  void Lines(Record& r, const FieldDef& f, int i, bool, uint32_t count) {
    // Each line needs at least its end-of-line byte, which bounds count by the bytes left.
    Need(f, count, 1);
    r.slots[i] = Slot{static_cast<uint32_t>(r.lines.size()), count, 0};
    for (uint32_t k = 0; k < count; ++k) {
      const uint8_t* b = src.data + pos;
      // The search stops at the block's end, so a line never runs into the next block.
      const void* nl = std::memchr(b, '\n', end - pos);
      if (!nl) Fail(&f, "text without an end of line");
      const size_t len = static_cast<const uint8_t*>(nl) - b;
      r.lines.emplace_back(reinterpret_cast<const char*>(b), len);
      pos += len + 1;
    }
  }
  void Recs(Record& r, const FieldDef& f, int i, bool, uint32_t count, int64_t argv, int depth) {
    // Each nested record must have at least minSize bytes (at least 1) left, so an inflated count
    // fails before recs is resized.
    Need(f, count, std::max<uint32_t>(f.compound->minSize, 1));
    const size_t first = r.recs.size();
    r.slots[i] = Slot{static_cast<uint32_t>(first), count, 0};
    r.recs.resize(first + count);
    // Nested records share this ReadMode, so pos carries through them in order.
    for (uint32_t k = 0; k < count; ++k) Walk(*this, r.recs[first + k], *f.compound, argv, depth + 1);
  }
};

// ---- default construction and re-fitting

struct InitMode {
  // This mode builds a new record of default values. Bytes are zero, and links, strings and lines
  // are default-built.
  [[noreturn]] void Fail(const FieldDef* f, const std::string& msg) const {
    throw NifError("cannot lay out a new " + std::string(f ? "field \"" + f->name + "\"" : "record") + ": " +
                   msg);
  }
  void Begin(Record& r, const CompoundDef& def, int64_t arg) { BeginFresh(r, def, arg); }
  void Plain(Record& r, const FieldDef&, int i, bool, uint32_t count, uint32_t es, int64_t) {
    const uint32_t bytes = count * es;
    r.slots[i] = Slot{static_cast<uint32_t>(r.raw.size()), count, bytes};
    r.raw.resize(r.raw.size() + bytes, 0);
  }
  void Links(Record& r, const FieldDef&, int i, bool, uint32_t count) {
    r.slots[i] = Slot{static_cast<uint32_t>(r.links.size()), count, 0};
    r.links.resize(r.links.size() + count);
  }
  void Strs(Record& r, const FieldDef&, int i, bool, uint32_t count) {
    r.slots[i] = Slot{static_cast<uint32_t>(r.strs.size()), count, 0};
    r.strs.resize(r.strs.size() + count);
  }
  void Lines(Record& r, const FieldDef&, int i, bool, uint32_t count) {
    r.slots[i] = Slot{static_cast<uint32_t>(r.lines.size()), count, 0};
    r.lines.resize(r.lines.size() + count);
  }
  void Recs(Record& r, const FieldDef& f, int i, bool, uint32_t count, int64_t argv, int depth) {
    const size_t first = r.recs.size();
    r.slots[i] = Slot{static_cast<uint32_t>(first), count, 0};
    r.recs.resize(first + count);
    // Nested records are built the same way, each with the argument the field computed.
    for (uint32_t k = 0; k < count; ++k) Walk(*this, r.recs[first + k], *f.compound, argv, depth + 1);
  }
};

// Rebuilds a record into a fresh one whose counts follow the current values, copying what it can
// from old. old must share the record's def, because slot i is read as field i.
struct ConformMode {
  const Record* old;

  [[noreturn]] void Fail(const FieldDef* f, const std::string& msg) const {
    throw NifError("cannot re-fit field \"" + (f ? f->name : std::string("?")) + "\": " + msg);
  }
  void Begin(Record& r, const CompoundDef& def, int64_t arg) { BeginFresh(r, def, arg); }
  template <class V>
  static void CopyList(V& dst, const V& src, const Slot& os, uint32_t count) {
    // The first min(new, old) elements are copied and the rest are default-built. For example, 3
    // old links re-fitted to 5 keep 3 and add 2 empty ones.
    const uint32_t keep = std::min(count, os.count);
    dst.insert(dst.end(), src.begin() + os.begin, src.begin() + os.begin + keep);
    dst.resize(dst.size() + (count - keep));
  }
  void Plain(Record& r, const FieldDef&, int i, bool, uint32_t count, uint32_t es, int64_t) {
    const Slot& os = old->slots[i];
    const uint32_t bytes = count * es;
    r.slots[i] = Slot{static_cast<uint32_t>(r.raw.size()), count, bytes};
    uint32_t keep = 0;
    // Old bytes are kept only if they split into elements of the new size. For example, 3 old
    // elements of 12 bytes re-fitted to 5 keep 36 bytes and add 24 zero bytes. If es became 16,
    // then 36 ≠ 48 and all 80 bytes are zero.
    if (os.count == 0 || os.bytes == os.count * es) keep = std::min(count, os.count) * es;
    r.raw.insert(r.raw.end(), old->raw.begin() + os.begin, old->raw.begin() + os.begin + keep);
    r.raw.resize(r.raw.size() + (bytes - keep), 0);
  }
  void Links(Record& r, const FieldDef&, int i, bool, uint32_t count) {
    r.slots[i] = Slot{static_cast<uint32_t>(r.links.size()), count, 0};
    CopyList(r.links, old->links, old->slots[i], count);
  }
  void Strs(Record& r, const FieldDef&, int i, bool, uint32_t count) {
    r.slots[i] = Slot{static_cast<uint32_t>(r.strs.size()), count, 0};
    CopyList(r.strs, old->strs, old->slots[i], count);
  }
  void Lines(Record& r, const FieldDef&, int i, bool, uint32_t count) {
    r.slots[i] = Slot{static_cast<uint32_t>(r.lines.size()), count, 0};
    CopyList(r.lines, old->lines, old->slots[i], count);
  }
  void Recs(Record& r, const FieldDef& f, int i, bool, uint32_t count, int64_t argv, int depth) {
    const Slot os = old->slots[i];
    const size_t first = r.recs.size();
    r.slots[i] = Slot{static_cast<uint32_t>(first), count, 0};
    r.recs.resize(first + count);
    for (uint32_t k = 0; k < count; ++k) {
      if (k < os.count) {
        // old points at the matching nested record while that record is re-fitted, and is restored
        // afterwards for the next field.
        const Record* saved = old;
        old = &saved->recs[os.begin + k];
        Walk(*this, r.recs[first + k], *f.compound, argv, depth + 1);
        old = saved;
      } else {
        // Records beyond the old count get defaults through InitMode.
        InitMode init;
        Walk(init, r.recs[first + k], *f.compound, argv, depth + 1);
      }
    }
  }
};

// ---- writing

struct WriteMode {
  const WriteTarget& t;
  const std::string& where;

  [[noreturn]] void Fail(const FieldDef* f, const std::string& msg) const {
    throw NifError("cannot write " + where + (f ? ", field \"" + f->name + "\"" : std::string()) + ": " +
                   msg);
  }
  // The stored count must equal the length the current values give. After changing a value that
  // drives a length, ConformRecord must run before writing.
  void Check(const Record& r, const FieldDef& f, int i, uint32_t count) const {
    if (r.slots[i].count != count)
      Fail(&f, "it holds " + std::to_string(r.slots[i].count) + " elements, but its length gives " +
                   std::to_string(count));
  }
  void Put32(uint32_t v) {
    uint8_t b[4];
    std::memcpy(b, &v, 4);
    t.out->insert(t.out->end(), b, b + 4);
  }
  void Begin(Record& r, const CompoundDef& def, int64_t) {
    // The record must have been built for this def, with one slot per field.
    if (r.def != &def || r.slots.size() != def.fields.size()) Fail(nullptr, "record of another type");
  }
  void Plain(Record& r, const FieldDef& f, int i, bool, uint32_t count, uint32_t es, int64_t) {
    Check(r, f, i, count);
    const Slot& s = r.slots[i];
    // The stored bytes must match count times the element size that the current argument gives.
    if (s.bytes != count * es) Fail(&f, "its elements do not have the layout its argument gives");
    t.out->insert(t.out->end(), r.raw.begin() + s.begin, r.raw.begin() + s.begin + s.bytes);
  }
  void Links(Record& r, const FieldDef& f, int i, bool, uint32_t count) {
    Check(r, f, i, count);
    const Slot& s = r.slots[i];
    for (uint32_t k = 0; k < count; ++k) {
      const LinkVal& lv = r.links[s.begin + k];
      // ref is preferred over ptr. Without either, the index is -1, written as 0xFFFFFFFF.
      const RefObject* obj = lv.ref ? lv.ref.get() : lv.ptr.get();
      Put32(static_cast<uint32_t>(obj ? t.indexOf(obj) : -1));
    }
  }
  void Strs(Record& r, const FieldDef& f, int i, bool, uint32_t count) {
    Check(r, f, i, count);
    const Slot& s = r.slots[i];
    for (uint32_t k = 0; k < count; ++k) {
      const StrVal& sv = r.strs[s.begin + k];
      if (sv.null) {
        Put32(kNoIndex);
      } else if (t.keepStringIndices && sv.index != kNoIndex &&
                 (!sv.outsideTable || t.strings->KeepOutside(sv.index))) {
        Put32(sv.index);
      } else {
        Put32(t.strings->Intern(sv.text));
      }
    }
  }
  void Lines(Record& r, const FieldDef& f, int i, bool, uint32_t count) {
    Check(r, f, i, count);
    const Slot& s = r.slots[i];
    for (uint32_t k = 0; k < count; ++k) {
      const std::string& text = r.lines[s.begin + k];
      // Reading splits lines at an end-of-line byte, so a text containing one could not be read
      // back as written.
      if (text.find('\n') != std::string::npos) Fail(&f, "a text holds an end of line");
      t.out->insert(t.out->end(), text.begin(), text.end());
      t.out->push_back('\n');
    }
  }
  void Recs(Record& r, const FieldDef& f, int i, bool, uint32_t count, int64_t argv, int depth) {
    Check(r, f, i, count);
    const Slot& s = r.slots[i];
    for (uint32_t k = 0; k < count; ++k) Walk(*this, r.recs[s.begin + k], *f.compound, argv, depth + 1);
  }
};

// ---- dumping

float HalfToFloat(uint16_t h) {
  // IEEE half precision. For example, 0x3C00 has e = 15 and m = 0, giving 1024 × 2^-10 = 1. e = 0
  // is read as subnormal and e = 31 as infinity or NaN.
  const int e = (h >> 10) & 0x1F, m = h & 0x3FF;
  float v = e == 0    ? std::ldexp(static_cast<float>(m), -24)
            : e == 31 ? (m ? NAN : INFINITY)
                      : std::ldexp(static_cast<float>(m | 0x400), e - 25);
  return (h & 0x8000) ? -v : v;
}

std::string BasicText(const schema::BasicDef& b, const uint8_t* p) {
  char buf[64];
  uint64_t u = 0;
  // At most 8 bytes are copied, so a wider basic type shows only its first 8.
  std::memcpy(&u, p, b.size > 8 ? 8 : b.size);
  switch (b.kind) {
    case Kind::Float:
      if (b.size == 4) {
        float f;
        std::memcpy(&f, p, 4);
        std::snprintf(buf, sizeof buf, "%.9g", f);
      } else {
        // Any float size other than 4 is shown as a half.
        std::snprintf(buf, sizeof buf, "%.5g", HalfToFloat(static_cast<uint16_t>(u)));
      }
      return buf;
    case Kind::Int: {
      int64_t v = static_cast<int64_t>(u);
      if (b.size < 8) {
        const uint64_t sign = 1ull << (b.size * 8 - 1);
        // Sign extension. For size 2 and u = 0xFFFE, (0x7FFE − 0x8000) gives -2.
        v = static_cast<int64_t>((u ^ sign) - sign);
      }
      return std::to_string(v);
    }
    default:
      return std::to_string(u);
  }
}

// Prints a packed compound and moves p past it. Its conditions, lengths and arguments are
// evaluated with no field values, only arg.
void DumpPacked(std::string& out, const CompoundDef& def, int64_t arg, const uint8_t*& p) {
  out += '{';
  bool first = true;
  for (const FieldDef& f : def.fields) {
    if (f.cond && schema::Eval(*f.cond, nullptr, arg) == 0) continue;
    uint64_t n = 1;
    if (f.len) n = schema::Eval(*f.len, nullptr, arg) * (f.width ? schema::Eval(*f.width, nullptr, arg) : 1);
    const int64_t a = f.arg ? schema::Eval(*f.arg, nullptr, arg) : 0;
    if (!first) out += ", ";
    first = false;
    out += f.name + ": ";
    if (f.len) out += '[';
    for (uint64_t k = 0; k < n; ++k) {
      if (k) out += ' ';
      if (f.basic) {
        out += BasicText(*f.basic, p);
        p += f.basic->size;
      } else {
        DumpPacked(out, *f.compound, a, p);
      }
    }
    if (f.len) out += ']';
  }
  out += '}';
}

// Quotes and backslashes are escaped. Control bytes and bytes of 0x7F and above are printed as
// \xHH.
std::string Quote(const std::string& s) {
  std::string q = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      q += '\\';
      q += static_cast<char>(c);
    } else if (c < 0x20 || c >= 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      q += buf;
    } else {
      q += static_cast<char>(c);
    }
  }
  return q + "\"";
}

struct DumpMode {
  std::string& out;
  int indent;
  // linkText names a linked object and maxElems caps the elements shown per field.
  const std::function<std::string(const RefObject*)>& linkText;
  size_t maxElems;

  [[noreturn]] void Fail(const FieldDef* f, const std::string& msg) const {
    throw NifError("cannot dump field \"" + (f ? f->name : std::string("?")) + "\": " + msg);
  }
  // Prints the indent at two spaces per level and the field name, followed by [count] for an array
  // field.
  void Head(const FieldDef& f, uint32_t count) {
    out.append(static_cast<size_t>(indent) * 2, ' ');
    out += f.name;
    if (f.len) out += "[" + std::to_string(count) + "]";
    out += ": ";
  }
  template <class Fn>
  void Elements(const FieldDef& f, uint32_t count, Fn&& one) {
    if (f.len) out += '[';
    // For example, 10 elements with maxElems 4 print 4 followed by "... 6 more".
    const uint32_t shown = static_cast<uint32_t>(std::min<uint64_t>(count, maxElems));
    for (uint32_t k = 0; k < shown; ++k) {
      if (k) out += ' ';
      one(k);
    }
    if (shown < count) out += " ... " + std::to_string(count - shown) + " more";
    if (f.len) out += ']';
    out += '\n';
  }
  void Begin(Record&, const CompoundDef&, int64_t) {}
  void Plain(Record& r, const FieldDef& f, int i, bool present, uint32_t count, uint32_t es, int64_t argv) {
    if (!present) return;
    Head(f, count);
    const uint8_t* base = r.raw.data() + r.slots[i].begin;
    // A char array is printed as one quoted string rather than as separate characters.
    if (f.basic && f.basic->kind == Kind::Char && f.len) {
      out += Quote(std::string(reinterpret_cast<const char*>(base), count)) + "\n";
      return;
    }
    Elements(f, count, [&](uint32_t k) {
      const uint8_t* p = base + static_cast<size_t>(k) * es;
      if (f.basic)
        out += BasicText(*f.basic, p);
      else
        DumpPacked(out, *f.compound, argv, p);
    });
  }
  void Links(Record& r, const FieldDef& f, int i, bool present, uint32_t count) {
    if (!present) return;
    Head(f, count);
    Elements(f, count, [&](uint32_t k) {
      const LinkVal& lv = r.links[r.slots[i].begin + k];
      const RefObject* obj = lv.ref ? lv.ref.get() : lv.ptr.get();
      out += obj ? linkText(obj) : std::string("none");
    });
  }
  void Strs(Record& r, const FieldDef& f, int i, bool present, uint32_t count) {
    if (!present) return;
    Head(f, count);
    Elements(f, count, [&](uint32_t k) {
      const StrVal& s = r.strs[r.slots[i].begin + k];
      if (s.null)
        out += "none";
      else if (s.outsideTable)
        out += "string index " + std::to_string(s.index) + " (outside the string table)";
      else
        out += Quote(s.text);
    });
  }
  void Lines(Record& r, const FieldDef& f, int i, bool present, uint32_t count) {
    if (!present) return;
    Head(f, count);
    Elements(f, count, [&](uint32_t k) { out += Quote(r.lines[r.slots[i].begin + k]); });
  }
  void Recs(Record& r, const FieldDef& f, int i, bool present, uint32_t count, int64_t argv, int depth) {
    if (!present) return;
    Head(f, count);
    out += f.compound->Name() + "\n";
    const uint32_t shown = static_cast<uint32_t>(std::min<uint64_t>(count, maxElems));
    for (uint32_t k = 0; k < shown; ++k) {
      if (f.len) {
        out.append(static_cast<size_t>(indent + 1) * 2, ' ');
        out += "[" + std::to_string(k) + "]\n";
      }
      // An array element goes two levels deeper, under its [k] line. A single record goes one
      // level deeper.
      DumpMode sub{out, indent + (f.len ? 2 : 1), linkText, maxElems};
      Walk(sub, r.recs[r.slots[i].begin + k], *f.compound, argv, depth + 1);
    }
    if (shown < count) {
      out.append(static_cast<size_t>(indent + 1) * 2, ' ');
      out += "... " + std::to_string(count - shown) + " more\n";
    }
  }
};

}  // namespace

// Returns the position just after the record, where the caller can continue or check that the
// block was used exactly.
size_t ReadRecord(const ReadSource& src, size_t begin, size_t end, Record& r, const CompoundDef& def,
                  const std::string& where) {
  ReadMode m{src, begin, end, where};
  r.raw.reserve(end - begin);
  Walk(m, r, def, 0, 0);
  return m.pos;
}

void InitRecord(Record& r, const CompoundDef& def, int64_t arg) {
  // The record is cleared first because the modes append to its lists.
  r = Record{};
  InitMode m;
  Walk(m, r, def, arg, 0);
}

// The walk reads from r while building into fresh, so the old data stays intact until the move
// replaces it.
void ConformRecord(Record& r) {
  Record fresh;
  ConformMode m{&r};
  Walk(m, fresh, *r.def, r.arg, 0);
  r = std::move(fresh);
}

// Records the lowest outside index kept. If keeping is off, it returns false and the writer
// interns the text instead.
bool StringTableOut::KeepOutside(uint32_t index) {
  if (!m_keepOutside) return false;
  m_firstOutside = std::min(m_firstOutside, index);
  return true;
}

// True once the table has grown to reach a kept outside index. For example, first outside 7 with 8
// entries means index 7 now names a real entry.
bool StringTableOut::OutsideIndexClashes() const {
  return m_firstOutside < m_entries.size();
}

// The lookup map is built on the first call from the entries already present, then grows along
// with them.
uint32_t StringTableOut::Intern(const std::string& text) {
  if (!m_indexed) {
    // With duplicate entries, emplace keeps the first index for each text.
    for (size_t i = 0; i < m_entries.size(); ++i) m_index.emplace(m_entries[i], static_cast<uint32_t>(i));
    m_indexed = true;
  }
  auto it = m_index.find(text);
  if (it != m_index.end()) return it->second;
  const uint32_t i = static_cast<uint32_t>(m_entries.size());
  m_entries.push_back(text);
  m_index.emplace(text, i);
  return i;
}

void WriteRecord(const WriteTarget& t, const Record& r, const std::string& where) {
  WriteMode m{t, where};
  // WriteMode only reads r; the cast fits Walk's signature.
  Walk(m, const_cast<Record&>(r), *r.def, r.arg, 0);
}

void DumpRecord(std::string& out, const Record& r, int indent,
                const std::function<std::string(const RefObject*)>& linkText, size_t maxElems) {
  DumpMode m{out, indent, linkText, maxElems};
  // DumpMode also leaves r unchanged, so the cast here is only to fit Walk's signature.
  Walk(m, const_cast<Record&>(r), *r.def, r.arg, 0);
}

}  // namespace detail
}  // namespace nif
