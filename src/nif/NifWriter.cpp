/*
 * Serialises an in-memory object tree into one byte buffer laid out as a NIF file, and can store
 * that buffer at a path. WriteNifTreeToMemory accepts only one version and byte order. It takes
 * the block list from WriteOrder and maps each block to its position, so links become indices. It
 * writes every block's fields into `body`, recording each block's size and type index, and reuses
 * the string table and groups of the file the tree came from. It then builds the header, puts it
 * in front of the body and appends the root footer. WriteNifTree writes the finished buffer to a
 * temporary file and renames it over the target.
 */
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <unordered_map>

#include "nif/Codec.h"
#include "nif/Factory.h"
#include "nif/NiNode.h"
#include "nif/NifIO.h"
#include "nif/WriteOrder.h"

namespace nif {

namespace {

using Origin = const detail::FileOrigin*;

// The file the object was read from, or null for an object that has no recorded origin.
Origin OriginOf(const NiObject* o) {
  return detail::Factory::Origin(*o).get();
}

// About the bytes a record writes: its plain bytes, four for each link and string, its nested
// records and its lines. Only a size to reserve, so the body is not copied as it grows.
size_t EstimatedBytes(const detail::Record& r) {
  size_t n = r.raw.size() + 4 * (r.links.size() + r.strs.size());
  for (const detail::Record& sub : r.recs) n += EstimatedBytes(sub);
  for (const std::string& line : r.lines) n += 4 + line.size();
  return n;
}

// Picks the file whose string table and groups the output reuses, trying in turn the root, the
// children of a root NiNode, then each block in write order; null when none of them has an origin.
Origin BaseOrigin(NiObject* root, const std::vector<NiObject*>& reached) {
  if (Origin o = OriginOf(root)) return o;
  // A wrapper node made in memory takes its first child's file.
  if (auto* node = dynamic_cast<NiNode*>(root))
    for (const Ref<NiAVObject>& c : node->GetChildren())
      if (c && OriginOf(c.get())) return OriginOf(c.get());
  for (NiObject* b : reached)
    if (OriginOf(b)) return OriginOf(b);
  return nullptr;
}

// Appends n raw bytes; the typed overload below appends a value's in-memory bytes, sizeof(T) of
// them.
void Put(std::vector<uint8_t>& out, const void* p, size_t n) {
  const uint8_t* b = static_cast<const uint8_t*>(p);
  out.insert(out.end(), b, b + n);
}
template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  Put(out, &v, sizeof v);
}
// A 32-bit length followed by the bytes, with no terminator.
void PutSized(std::vector<uint8_t>& out, const std::string& s) {
  Put<uint32_t>(out, static_cast<uint32_t>(s.size()));
  Put(out, s.data(), s.size());
}
// Writes a length byte that counts a trailing zero byte, then the text and the zero, so "abc"
// becomes 04 'a' 'b' 'c' 00; the 254 limit keeps size + 1 within one byte.
void PutExport(std::vector<uint8_t>& out, const std::string& s, const char* what) {
  if (s.size() > 254)
    throw NifError(std::string("cannot write the header: the ") + what + " text is longer than 254 bytes");
  Put<uint8_t>(out, static_cast<uint8_t>(s.size() + 1));
  Put(out, s.data(), s.size());
  Put<uint8_t>(out, 0);
}

}  // namespace

std::vector<uint8_t> WriteNifTreeToMemory(const Ref<NiObject>& root, const NifInfo& info) {
  if (info.version != VER_20_2_0_7 || info.userVersion != 12 || info.userVersion2 != 83 ||
      info.endian != ENDIAN_LITTLE)
    throw NifError("cannot write NIF version " + std::to_string(info.version >> 24) + "." +
                   std::to_string((info.version >> 16) & 0xFF) + "." +
                   std::to_string((info.version >> 8) & 0xFF) + "." + std::to_string(info.version & 0xFF) +
                   ", user version " + std::to_string(info.userVersion) + ", BS version " +
                   std::to_string(info.userVersion2) + (info.endian == ENDIAN_LITTLE ? "" : ", big-endian") +
                   "; supported is " + SupportedVersionText());
  if (!root) throw NifError("cannot write an empty tree");

  // Each link is written as its target's position in this list; indexOf gives -1 for an object
  // that is not in it.
  const std::vector<NiObject*> blocks = detail::WriteOrder(root.get());
  const Origin base = BaseOrigin(root.get(), blocks);
  std::unordered_map<const RefObject*, int32_t> index;
  index.reserve(blocks.size() * 2);
  for (size_t i = 0; i < blocks.size(); ++i) index.emplace(blocks[i], static_cast<int32_t>(i));

  // Starting from the base file's table keeps its entries at their old indices, so blocks from
  // that file can write their stored indices unchanged.
  detail::StringTableOut strings(base ? base->strings : std::vector<std::string>{});
  std::vector<uint8_t> body;
  std::vector<uint32_t> sizes;
  std::vector<std::string> typeNames;
  std::unordered_map<const Type*, uint16_t> typeIndex;
  std::vector<uint16_t> blockTypes;
  detail::WriteTarget t;
  t.out = &body;
  t.strings = &strings;
  t.indexOf = [&](const RefObject* o) {
    auto it = index.find(o);
    return it == index.end() ? -1 : it->second;
  };
  // Gives each distinct type a 16-bit index in order of first appearance; blockTypes holds one
  // index per block, parallel to blocks.
  for (const NiObject* b : blocks) {
    auto ti = typeIndex.find(&b->GetType());
    if (ti == typeIndex.end()) {
      // At most 0x8000 distinct types are accepted.
      if (typeNames.size() >= 0x8000) throw NifError("cannot write the tree: too many block types");
      ti = typeIndex.emplace(&b->GetType(), static_cast<uint16_t>(typeNames.size())).first;
      typeNames.push_back(b->GetType().GetTypeName());
    }
    blockTypes.push_back(ti->second);
  }
  // Rebuilds body and sizes from scratch, so it can be run a second time after the string table is
  // reset.
  auto writeBody = [&] {
    body.clear();
    sizes.clear();
    for (size_t i = 0; i < blocks.size(); ++i) {
      const NiObject* b = blocks[i];
      // Only blocks from the base file keep their string indices, since those indices refer to the
      // base table the output starts from.
      t.keepStringIndices = base && OriginOf(b) == base;
      const size_t before = body.size();
      detail::WriteRecord(t, b->Fields(),
                          "block " + std::to_string(i) + " (" + b->GetType().GetTypeName() + ")");
      // One size per block, in block order, for the header's size table.
      sizes.push_back(static_cast<uint32_t>(body.size() - before));
    }
  };
  // Room for the header too: it goes in front of the body in the same buffer.
  size_t estimate = 64 * 1024 + 8 * blocks.size();
  for (const NiObject* b : blocks) estimate += EstimatedBytes(b->Fields());
  body.reserve(estimate);
  writeBody();
  // When a kept out-of-table index clashes with an index given to an appended text, the table is
  // reset and the whole body rewritten with out-of-table indices refused; the type tables do not
  // depend on strings and stay as they are.
  if (strings.OutsideIndexClashes()) {
    // Appended texts took an index that a block kept from past the end of the table.
    strings = detail::StringTableOut(base ? base->strings : std::vector<std::string>{});
    strings.RefuseOutside();
    writeBody();
  }

  std::vector<uint8_t> header;
  // The header starts with a fixed text line, then the version, the byte-order byte, the user
  // version, the block count and the BS version.
  const std::string line = "Gamebryo File Format, Version 20.2.0.7\n";
  Put(header, line.data(), line.size());
  Put<uint32_t>(header, info.version);
  Put<uint8_t>(header, ENDIAN_LITTLE);
  Put<uint32_t>(header, info.userVersion);
  Put<uint32_t>(header, static_cast<uint32_t>(blocks.size()));
  Put<uint32_t>(header, info.userVersion2);
  PutExport(header, info.creator, "creator");
  PutExport(header, info.exportInfo1, "first export");
  PutExport(header, info.exportInfo2, "second export");
  // Type names, then one type index per block and one byte size per block, each in block order.
  Put<uint16_t>(header, static_cast<uint16_t>(typeNames.size()));
  for (const std::string& n : typeNames) PutSized(header, n);
  for (uint16_t ti : blockTypes) Put<uint16_t>(header, ti);
  for (uint32_t s : sizes) Put<uint32_t>(header, s);
  // The string table, preceded by its entry count and its longest entry's length.
  const auto& table = strings.Entries();
  size_t maxLen = 0;
  for (const std::string& s : table) maxLen = std::max(maxLen, s.size());
  Put<uint32_t>(header, static_cast<uint32_t>(table.size()));
  Put<uint32_t>(header, static_cast<uint32_t>(maxLen));
  for (const std::string& s : table) PutSized(header, s);
  // Groups come from the base file; an output with no base writes a count of zero.
  const std::vector<uint32_t> noGroups;
  const std::vector<uint32_t>& groups = base ? base->groups : noGroups;
  Put<uint32_t>(header, static_cast<uint32_t>(groups.size()));
  for (uint32_t g : groups) Put<uint32_t>(header, g);
  // The header is only known after the body is written, so it is inserted in front of it.
  body.insert(body.begin(), header.begin(), header.end());
  // Footer: one root, followed by its block index; index.at throws std::out_of_range if the root
  // is not in the block list.
  Put<uint32_t>(body, 1);
  Put<int32_t>(body, index.at(root.get()));
  return body;
}

void WriteNifTree(const std::string& path, const Ref<NiObject>& root, const NifInfo& info) {
  // The whole file is built in memory first, so an error while serialising leaves the target
  // untouched.
  const std::vector<uint8_t> bytes = WriteNifTreeToMemory(root, info);
  // Write beside the target and rename over it, so a failure never leaves a partial file.
  const std::string tmp = path + ".tess-tmp";
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    // errno here holds the reason the open failed.
    if (!out) throw NifError("cannot write \"" + path + "\": " + std::strerror(errno));
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes the stream, so the state check after it also catches a failed flush; the
    // temporary file is then removed.
    out.close();
    if (!out) {
      std::remove(tmp.c_str());
      throw NifError("cannot write \"" + path + "\": writing failed");
    }
  }
  if (std::rename(tmp.c_str(), path.c_str()) != 0) {
    // errno is saved before remove, which may overwrite it.
    const int err = errno;
    std::remove(tmp.c_str());
    throw NifError("cannot write \"" + path + "\": " + std::strerror(err));
  }
}

}  // namespace nif
