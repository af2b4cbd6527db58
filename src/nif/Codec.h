#pragma once
// The field walker's entry points. One walk over a type's fields serves reading, writing,
// default construction, re-fitting after edits and dumping, so the directions cannot drift.

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "nif/Record.h"

namespace nif {
namespace detail {

struct ReadSource {
  const uint8_t* data = nullptr;  // the whole file
  size_t size = 0;
  const std::vector<std::string>* strings = nullptr;
  uint32_t numBlocks = 0;
};

// Reads `def` from data[begin, end) into r; returns the position after the last field.
// `where` names the block in messages, e.g. "block 3 (NiNode)".
size_t ReadRecord(const ReadSource& src, size_t begin, size_t end, Record& r, const schema::CompoundDef& def,
                  const std::string& where);

// A fresh instance: zero numbers, no links, no strings, arrays as long as their lengths give.
void InitRecord(Record& r, const schema::CompoundDef& def, int64_t arg);

// Re-fits every array and optional field to the lengths and conditions the current values
// give, keeping existing elements.
void ConformRecord(Record& r);

// The output string table: the base file's entries as read, then appended texts.
class StringTableOut {
 public:
  explicit StringTableOut(std::vector<std::string> base) : m_entries(std::move(base)) {}
  uint32_t Intern(const std::string& text);
  const std::vector<std::string>& Entries() const { return m_entries; }
  // Whether a kept index past the end of the base table is written as it is; notes it when so.
  // Refused in a second pass once appended entries reached such an index (it would name one of
  // them): the writer then interns the empty text it reads as.
  bool KeepOutside(uint32_t index);
  bool OutsideIndexClashes() const;
  void RefuseOutside() { m_keepOutside = false; }

 private:
  std::vector<std::string> m_entries;
  uint32_t m_firstOutside = kNoIndex;
  bool m_keepOutside = true;
  std::unordered_map<std::string, uint32_t> m_index;
  bool m_indexed = false;
};

struct WriteTarget {
  std::vector<uint8_t>* out = nullptr;
  std::function<int32_t(const RefObject*)> indexOf;  // -1 when the object is not written
  StringTableOut* strings = nullptr;
  bool keepStringIndices = false;  // the record came from the file whose table is kept
};

void WriteRecord(const WriteTarget& t, const Record& r, const std::string& where);

// Appends "name: value" lines for every present field.
void DumpRecord(std::string& out, const Record& r, int indent,
                const std::function<std::string(const RefObject*)>& linkText, size_t maxElems);

}  // namespace detail
}  // namespace nif
