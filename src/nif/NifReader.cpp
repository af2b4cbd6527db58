/*
 * Parses a NIF held in memory into blocks, and works out how many of a file's first bytes that
 * parse needs. ReadNifFileFromMemory checks the header line and version fields, reads the header
 * tables, and refuses a header whose block sizes overrun the file. It then reads each block
 * through the schema codec into an object made for reading, followed by the footer. Only after a
 * cycle check does it turn the pending block indices into links, set the parents of node children,
 * and pick the scene root. NifFileExtent repeats the header steps with ExtentWalk over partial
 * bytes, returning either where the reader would stop or how far to read next.
 */
#include <algorithm>
#include <cstring>

#include "nif/Codec.h"
#include "nif/Factory.h"
#include "nif/NiNode.h"
#include "nif/NifIO.h"

namespace nif {

namespace detail {
// Lets the reader set a child's parent directly, because read blocks are linked without going
// through NiNode::AddChild.
struct ReadAccess {
  static void SetParent(NiAVObject& child, NiNode* parent) { child.m_parent.reset(parent); }
};
}  // namespace detail

std::string SupportedVersionText() {
  return "Skyrim LE NIF 20.2.0.7, user version 12, BS version 83";
}

namespace {

// The header line ends within this many bytes; the version fields after it take HEADER_FIELD_BYTES.
constexpr size_t HEADER_LINE_SCAN = 128;
// 4 bytes Version, 1 Endian Type, 4 User Version, 4 Num Blocks and 4 BS Version make 17.
constexpr size_t HEADER_FIELD_BYTES = 17;

std::string Dotted(uint32_t v) {
  return std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
         std::to_string((v >> 8) & 0xFF) + "." + std::to_string(v & 0xFF);
}

// Text from the file, shortened and with unprintable bytes escaped, for messages.
std::string Printable(const std::string& s, size_t maxLen = 60) {
  std::string out;
  for (size_t i = 0; i < s.size() && i < maxLen; ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // Quote and backslash are escaped too, so the quoted result is unambiguous. A tab byte, for
    // example, becomes \x09.
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  // The limit counts source bytes, so an escaped byte adds four characters to the output.
  if (s.size() > maxLen) out += "...";
  return "\"" + out + "\"";
}

std::string Unsupported(const std::string& found) {
  return "unsupported NIF file: found " + found + "; supported is " + SupportedVersionText();
}

class Cursor {
 public:
  Cursor(const uint8_t* d, size_t n) : m_data(d), m_size(n) {}
  size_t pos = 0;
  size_t Left() const { return m_size - pos; }
  // k is 64-bit, so a count times an element width can be compared without overflow. Since every
  // advance follows Need, pos never passes m_size.
  void Need(uint64_t k, const char* what) const {
    if (k > Left())
      throw NifError("file truncated in the header at byte " + std::to_string(pos) + " (reading " + what +
                     ")");
  }
  template <class T>
  T Get(const char* what) {
    Need(sizeof(T), what);
    T v;
    // memcpy reads from any alignment.
    std::memcpy(&v, m_data + pos, sizeof(T));
    pos += sizeof(T);
    return v;
  }
  std::string Text(size_t len, const char* what) {
    Need(len, what);
    std::string s(reinterpret_cast<const char*>(m_data + pos), len);
    pos += len;
    return s;
  }
  // A 4-byte length followed by that many bytes.
  std::string SizedString(const char* what) { return Text(Get<uint32_t>(what), what); }
  std::string ExportString(const char* what) {
    std::string s = Text(Get<uint8_t>(what), what);
    // One-byte length; a trailing NUL is dropped. Length 4 with "abc\0" gives "abc".
    if (!s.empty() && s.back() == '\0') s.pop_back();
    return s;
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
};

// The header line and the version fields, refused at the first that differs: returns why, or an
// empty text with the cursor after the BS version. Throws when the bytes end among the fields.
std::string ReadHeaderStart(Cursor& c, const uint8_t* d, size_t size, uint32_t& numBlocks) {
  const size_t scan = std::min<size_t>(size, HEADER_LINE_SCAN);
  // An empty file may come with no buffer at all.
  const void* nl = scan > 0 ? std::memchr(d, '\n', scan) : nullptr;
  if (!nl) return "not a NIF file: no header line found; supported is " + SupportedVersionText();
  const std::string line(reinterpret_cast<const char*>(d), static_cast<const uint8_t*>(nl) - d);
  if (line.rfind("Gamebryo File Format, Version ", 0) != 0 &&
      line.rfind("NetImmerse File Format, Version ", 0) != 0)
    return "not a NIF file: header line " + Printable(line) + "; supported is " + SupportedVersionText();
  // The fields begin just after the newline.
  c.pos = line.size() + 1;
  const uint32_t version = c.Get<uint32_t>("Version");
  if (version != VER_20_2_0_7) return Unsupported("NIF " + Dotted(version));
  const uint8_t endian = c.Get<uint8_t>("Endian Type");
  if (endian != ENDIAN_LITTLE) return Unsupported("big-endian NIF " + Dotted(version));
  const uint32_t userVersion = c.Get<uint32_t>("User Version");
  if (userVersion != 12)
    return Unsupported("NIF " + Dotted(version) + ", user version " + std::to_string(userVersion));
  // Num Blocks sits between User Version and BS Version, so it is set even when the BS version is
  // then refused.
  numBlocks = c.Get<uint32_t>("Num Blocks");
  const uint32_t bsVersion = c.Get<uint32_t>("BS Version");
  if (bsVersion != 83)
    return Unsupported("NIF " + Dotted(version) + ", user version 12, BS version " +
                       std::to_string(bsVersion));
  return {};
}

std::string Where(int i, const NiObject& o) {
  return "block " + std::to_string(i) + " (" + o.GetType().GetTypeName() + ")";
}

// The string indices of a record and its nested records that lie past the end of the string table,
// with the fields that hold them.
void CollectOutsideIndices(const detail::Record& r,
                           std::vector<std::pair<const std::string*, uint32_t>>& out) {
  for (size_t i = 0; i < r.slots.size(); ++i) {
    // The record's slots and its definition's fields run in parallel by index.
    const schema::FieldDef& f = r.def->fields[i];
    const detail::Slot& s = r.slots[i];
    if (f.storage == schema::Storage::Str) {
      for (uint32_t k = 0; k < s.count; ++k)
        if (r.strs[s.begin + k].outsideTable) out.emplace_back(&f.name, r.strs[s.begin + k].index);
    } else if (f.storage == schema::Storage::Rec) {
      for (uint32_t k = 0; k < s.count; ++k) CollectOutsideIndices(r.recs[s.begin + k], out);
    }
  }
}

// The warning about a block's string indices past the end of the table, or an empty text.
std::string OutsideIndicesWarning(const std::string& where, size_t at, const detail::Record& r,
                                  size_t numStrings) {
  std::vector<std::pair<const std::string*, uint32_t>> outside;
  CollectOutsideIndices(r, outside);
  if (outside.empty()) return {};
  std::string line = where + " at byte " + std::to_string(at) + ", field \"" + *outside[0].first +
                     "\": string index " + std::to_string(outside[0].second) +
                     " is outside the string table (" + std::to_string(numStrings) + " entries)";
  // With 3 outside indices, the first is named and "; 2 more in the block" is added.
  if (outside.size() > 1) line += "; " + std::to_string(outside.size() - 1) + " more in the block";
  return line;
}

// Refuses a block that owns itself through refs.
// Runs before links are resolved, on the block indices read, so a refused file frees cleanly.
void CheckRefCycles(const NifFile& f) {
  const size_t n = f.blocks.size();
  // Only Ref-kind links with a pending index form edges; Ptr-kind links are left out of the cycle
  // test.
  std::vector<std::vector<int>> kids(n);
  for (size_t i = 0; i < n; ++i)
    detail::ForEachLink(f.blocks[i]->Fields(), [&](const schema::FieldDef& fd, const detail::LinkVal& lv) {
      if (fd.basic->kind == schema::Kind::Ref && lv.pending >= 0) kids[i].push_back(lv.pending);
    });
  // An iterative three-colour depth-first search, keeping the next child position per frame, so a
  // long chain does not deepen the C++ stack.
  std::vector<uint8_t> color(n, 0);  // 0 new, 1 on the current path, 2 done
  std::vector<std::pair<int, size_t>> stack;
  for (size_t start = 0; start < n; ++start) {
    if (color[start]) continue;
    stack.push_back({static_cast<int>(start), 0});
    color[start] = 1;
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == kids[node].size()) {
        color[node] = 2;
        stack.pop_back();
        continue;
      }
      const int child = kids[node][next++];
      // Reaching a block still on the path closes a cycle. For refs 0→1→0, the walk from 0 visits
      // 1, meets 0 coloured 1, and names block 0 "through block 1".
      if (color[child] == 1)
        throw NifError(Where(child, *f.blocks[child]) + " at byte " + std::to_string(f.blockOffsets[child]) +
                       ": reference cycle, the block is its own ancestor (through block " +
                       std::to_string(node) + ")");
      // Finished blocks are skipped, so a subtree shared by several parents is scanned once.
      if (color[child] == 0) {
        color[child] = 1;
        stack.push_back({child, 0});
      }
    }
  }
}

// Refuses a file whose header's block sizes reach past its end before any block is read: a
// false header must not make a caller read a huge file whole.
void CheckClaimedExtent(uint64_t blocksStart, const std::vector<std::string>& typeNames,
                        const std::vector<uint16_t>& typeIndex, const std::vector<uint32_t>& blockSize,
                        uint64_t fileSize) {
  uint64_t claimed = blocksStart;
  // Summed in 64 bits: even 2^32 blocks of the largest size cannot overflow.
  for (uint32_t s : blockSize) claimed += s;
  if (claimed <= fileSize) return;
  size_t i = 0;
  uint64_t at = blocksStart;
  while (at + blockSize[i] <= fileSize) at += blockSize[i++];
  std::string block = "block " + std::to_string(i);
  // The type name is added only when the index is in the table and the schema knows it.
  if (typeIndex[i] < typeNames.size() && schema::Schema::Get().Block(typeNames[typeIndex[i]]))
    block += " (" + typeNames[typeIndex[i]] + ")";
  throw NifError("file truncated: the header claims " + std::to_string(claimed) + " bytes, the file holds " +
                 std::to_string(fileSize) + "; " + block + " at byte " + std::to_string(at) + " has size " +
                 std::to_string(blockSize[i]) + " and ends past the end of the file");
}

}  // namespace

NifFile ReadNifFileFromMemory(const void* data, size_t size) {
  return ReadNifFileFromMemory(data, size, size);
}

NifFile ReadNifFileFromMemory(const void* data, size_t size, uint64_t fileSize) {
  // A buffer longer than the file it claims to be from is contradictory.
  if (size > fileSize)
    throw NifError("cannot read: " + std::to_string(size) + " bytes given of a file of " +
                   std::to_string(fileSize));
  const uint8_t* d = static_cast<const uint8_t*>(data);
  Cursor c(d, size);
  NifFile out;

  uint32_t numBlocks = 0;
  const std::string refusal = ReadHeaderStart(c, d, size, numBlocks);
  if (!refusal.empty()) throw NifError(refusal);
  out.info.creator = c.ExportString("Author");
  out.info.exportInfo1 = c.ExportString("Process Script");
  out.info.exportInfo2 = c.ExportString("Export Script");

  out.typeNamesOffset = static_cast<uint32_t>(c.pos);
  const uint16_t numTypes = c.Get<uint16_t>("Num Block Types");
  // Each name takes at least its 4-byte length, so a huge count in a short buffer is refused
  // before anything is allocated.
  c.Need(uint64_t{numTypes} * 4, "Block Types");
  std::vector<std::string> typeNames(numTypes);
  for (auto& t : typeNames) t = c.SizedString("Block Types");
  out.typeIndexOffset = static_cast<uint32_t>(c.pos);
  // The type indices take 2 bytes per block, and the sizes follow them.
  out.blockSizeOffset = static_cast<uint32_t>(c.pos + uint64_t{numBlocks} * 2);
  // 6 bytes per block: a 2-byte type index plus a 4-byte size.
  c.Need(uint64_t{numBlocks} * 6, "Block Type Index");
  std::vector<uint16_t> typeIndex(numBlocks);
  // Only the low 15 bits are used to index the type table.
  for (auto& t : typeIndex) t = c.Get<uint16_t>("Block Type Index") & 0x7FFF;
  std::vector<uint32_t> blockSize(numBlocks);
  for (auto& s : blockSize) s = c.Get<uint32_t>("Block Size");
  // Shared by every block of this file.
  auto origin = std::make_shared<detail::FileOrigin>();
  out.stringsOffset = static_cast<uint32_t>(c.pos);
  const uint32_t numStrings = c.Get<uint32_t>("Num Strings");
  // Read to advance the cursor; the value is not kept.
  c.Get<uint32_t>("Max String Length");
  c.Need(uint64_t{numStrings} * 4, "Strings");
  origin->strings.resize(numStrings);
  for (auto& s : origin->strings) s = c.SizedString("Strings");
  const uint32_t numGroups = c.Get<uint32_t>("Num Groups");
  c.Need(uint64_t{numGroups} * 4, "Groups");
  origin->groups.resize(numGroups);
  for (auto& g : origin->groups) g = c.Get<uint32_t>("Groups");

  // Blocks.
  if (numBlocks == 0) throw NifError("the file holds no blocks");
  // Checked against fileSize rather than size, so a partly read file is refused from its header
  // alone.
  CheckClaimedExtent(c.pos, typeNames, typeIndex, blockSize, fileSize);
  // Each type's schema definition is looked up on the first block that uses it, then reused.
  std::vector<const schema::CompoundDef*> typeDefs(numTypes, nullptr);
  detail::ReadSource src{d, size, &origin->strings, numBlocks};
  out.blocks.reserve(numBlocks);
  out.blockOffsets.reserve(numBlocks);
  size_t pos = c.pos;
  for (uint32_t i = 0; i < numBlocks; ++i) {
    const std::string at = " at byte " + std::to_string(pos);
    if (typeIndex[i] >= numTypes)
      throw NifError("block " + std::to_string(i) + at + ": block type index " +
                     std::to_string(typeIndex[i]) + " is outside the block type table (" +
                     std::to_string(numTypes) + " entries)");
    const schema::CompoundDef*& def = typeDefs[typeIndex[i]];
    if (!def) {
      def = schema::Schema::Get().Block(typeNames[typeIndex[i]]);
      if (!def)
        throw NifError("block " + std::to_string(i) + at + ": unknown block type " +
                       Printable(typeNames[typeIndex[i]]));
    }
    const std::string where = "block " + std::to_string(i) + " (" + def->Name() + ")";
    // pos never exceeds size here, so the subtraction cannot wrap.
    if (blockSize[i] > size - pos)
      throw NifError("file truncated: " + where + at + " has size " + std::to_string(blockSize[i]) +
                     ", but only " + std::to_string(size - pos) + " bytes are left");
    // Made with its block index and the shared origin, while its fields are still unread.
    Ref<NiObject> obj(detail::Factory::CreateForRead(*def, static_cast<int>(i), origin));
    const size_t end = pos + blockSize[i];
    const size_t used = detail::ReadRecord(src, pos, end, obj->MutableFields(), *def, where);
    // The fields must consume exactly the recorded size, neither less nor more.
    if (used != end)
      throw NifError(where + at + ": its fields take " + std::to_string(used - pos) +
                     " bytes, but its recorded size is " + std::to_string(blockSize[i]));
    std::string outside = OutsideIndicesWarning(where, pos, obj->Fields(), numStrings);
    if (!outside.empty()) out.outsideStringIndices.push_back(std::move(outside));
    out.blockOffsets.push_back(static_cast<uint32_t>(pos));
    out.blocks.push_back(std::move(obj));
    pos = end;
  }

  // Footer; bytes after it are ignored.
  out.footerOffset = static_cast<uint32_t>(pos);
  // The footer is a 4-byte root count, then one 32-bit index per root.
  if (size - pos < 4)
    throw NifError("file truncated: the footer at byte " + std::to_string(pos) + " is missing");
  uint32_t numRoots;
  std::memcpy(&numRoots, d + pos, 4);
  // The check above guarantees at least 4 bytes remain, so size - pos - 4 does not wrap.
  if (uint64_t{numRoots} * 4 > size - pos - 4)
    throw NifError("file truncated: the footer at byte " + std::to_string(pos) + " lists " +
                   std::to_string(numRoots) + " roots that do not fit");
  for (uint32_t k = 0; k < numRoots; ++k) {
    int32_t r;
    std::memcpy(&r, d + pos + 4 + 4 * k, 4);
    // -1 is accepted alongside valid block indices.
    if (r < -1 || r >= static_cast<int64_t>(numBlocks))
      throw NifError("footer at byte " + std::to_string(pos) + ": root " + std::to_string(r) +
                     " is outside the " + std::to_string(numBlocks) + " blocks");
    out.roots.push_back(r);
  }

  // Links, then the parents that need them.
  CheckRefCycles(out);
  // Pending indices become links: the ref member for Ref-kind fields and ptr otherwise. Setting
  // pending to -1 marks each one done.
  for (auto& b : out.blocks) {
    detail::ForEachLink(b->MutableFields(), [&](const schema::FieldDef& f, detail::LinkVal& lv) {
      if (lv.pending < 0) return;
      NiObject* target = out.blocks[lv.pending].get();
      if (f.basic->kind == schema::Kind::Ref)
        lv.ref = target;
      else
        lv.ptr.reset(target);
      lv.pending = -1;
    });
  }
  // Runs after link resolution, because GetChildren reads the resolved links.
  for (auto& b : out.blocks) {
    NiNode* node = dynamic_cast<NiNode*>(b.get());
    if (!node) continue;
    // Blocks go in file order, so a child listed by two nodes ends up with the later node as its
    // parent.
    for (const Ref<NiAVObject>& child : node->GetChildren())
      if (child) detail::ReadAccess::SetParent(*child, node);
  }

  // Scene root: the first scene object, up through its parents.
  for (auto& b : out.blocks) {
    if (auto av = DynamicCast<NiAVObject>(b)) {
      Ref<NiObject> r = av;
      // The climb is bounded by numBlocks + 1 steps, so even a loop among parents ends.
      for (uint32_t steps = 0; steps <= numBlocks; ++steps) {
        Ref<NiNode> p = av->GetParent();
        if (!p) break;
        r = p;
        av = p;
      }
      out.root = r;
      break;
    }
  }
  // numBlocks is at least 1 here, so blocks[0] exists.
  if (!out.root) out.root = out.blocks[0];
  return out;
}

namespace {

// Walks a file's layout the way the reader does, over the bytes held so far.
class ExtentWalk {
 public:
  ExtentWalk(const uint8_t* d, size_t held, uint64_t fileSize, uint64_t start)
      : pos(start), m_data(d), m_held(held), m_fileSize(fileSize) {}
  uint64_t pos;
  // Set when a step cannot be taken: what NifFileExtent returns.
  uint64_t result = 0;

  // Whether the next `k` bytes are held. Where the file ends before them, the reader stops here with
  // a message that names no length, so it needs nothing further; otherwise they must be read first.
  bool Have(uint64_t k) {
    // pos stays at or below fileSize, so this subtraction cannot wrap.
    if (k > m_fileSize - pos) {
      result = pos;
      return false;
    }
    // The bytes exist in the file but are not held yet, so the caller must read up to pos + k.
    if (pos + k > m_held) {
      result = pos + k;
      return false;
    }
    return true;
  }
  template <class T>
  bool Get(T& v) {
    if (!Have(sizeof(T))) return false;
    std::memcpy(&v, m_data + pos, sizeof(T));
    pos += sizeof(T);
    return true;
  }
  template <class Length>
  bool SkipText() {
    // Length is the width of the length prefix: uint8_t for export strings, uint32_t for type
    // names and strings.
    Length len;
    if (!Get(len) || !Have(len)) return false;
    pos += len;
    return true;
  }
  // Unchecked; its caller has already confirmed the range with Have.
  uint32_t At32(uint64_t at) const {
    uint32_t v;
    std::memcpy(&v, m_data + at, 4);
    return v;
  }

 private:
  const uint8_t* m_data;
  uint64_t m_held;
  uint64_t m_fileSize;
};

}  // namespace

uint64_t NifFileExtent(const void* data, size_t size, uint64_t fileSize) {
  const uint8_t* d = static_cast<const uint8_t*>(data);
  // Bytes beyond fileSize are never looked at.
  const size_t held = static_cast<size_t>(std::min<uint64_t>(size, fileSize));
  const size_t scan = std::min(held, HEADER_LINE_SCAN);
  const void* nl = scan > 0 ? std::memchr(d, '\n', scan) : nullptr;
  // The reader scans up to 128 bytes for the newline. Once that many are held, the result is at
  // most size and the caller stops, letting the reader refuse the file.
  if (!nl) return std::min<uint64_t>(HEADER_LINE_SCAN, fileSize);
  // Newline at byte 37: the fields end at 37 + 1 + 17 = 55.
  const uint64_t fieldsEnd =
      static_cast<uint64_t>(static_cast<const uint8_t*>(nl) - d) + 1 + HEADER_FIELD_BYTES;
  // Where the file ends among the version fields, the reader's verdict may come from any of them.
  if (fieldsEnd > held) return std::min(fieldsEnd, fileSize);
  Cursor c(d, held);
  uint32_t numBlocks = 0;
  // A version refusal comes from the fields alone, so nothing past fieldsEnd is needed.
  if (!ReadHeaderStart(c, d, held, numBlocks).empty()) return fieldsEnd;

  // The same steps as the reader, each checked as it checks it.
  ExtentWalk w(d, held, fileSize, c.pos);
  // Author, Process Script and Export Script, each with a one-byte length.
  for (int i = 0; i < 3; ++i)
    if (!w.SkipText<uint8_t>()) return w.result;
  uint16_t numTypes;
  if (!w.Get(numTypes) || !w.Have(uint64_t{numTypes} * 4)) return w.result;
  for (uint16_t i = 0; i < numTypes; ++i)
    if (!w.SkipText<uint32_t>()) return w.result;
  // The type indices and the block sizes are checked together, as the reader does.
  if (!w.Have(uint64_t{numBlocks} * 6)) return w.result;
  uint64_t blockBytes = 0;
  for (uint32_t i = 0; i < numBlocks; ++i)
    blockBytes += w.At32(w.pos + uint64_t{numBlocks} * 2 + uint64_t{4} * i);
  w.pos += uint64_t{numBlocks} * 6;
  uint32_t numStrings, maxLength;
  if (!w.Get(numStrings) || !w.Get(maxLength) || !w.Have(uint64_t{numStrings} * 4)) return w.result;
  for (uint32_t i = 0; i < numStrings; ++i)
    if (!w.SkipText<uint32_t>()) return w.result;
  uint32_t numGroups;
  if (!w.Get(numGroups) || !w.Have(uint64_t{numGroups} * 4)) return w.result;
  w.pos += uint64_t{numGroups} * 4;
  // A file with no blocks is refused right after the groups.
  if (numBlocks == 0) return w.pos;

  // Blocks that do not fit are refused from the header alone.
  if (blockBytes > fileSize - w.pos) return w.pos;
  w.pos += blockBytes;
  uint32_t numRoots;
  if (!w.Get(numRoots) || !w.Have(uint64_t{numRoots} * 4)) return w.result;
  // The end of the root list; the reader ignores any bytes after it.
  return w.pos + uint64_t{numRoots} * 4;
}

Ref<NiObject> ReadNifTreeFromMemory(const void* data, size_t size, NifInfo* info) {
  // The buffer is taken as the whole file, so size also serves as fileSize.
  NifFile f = ReadNifFileFromMemory(data, size);
  if (info) *info = f.info;
  return f.root;
}

}  // namespace nif
