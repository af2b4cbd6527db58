/*
 * Builds and inspects NIF byte images for the tests. It reads files and folder listings, and dumps
 * a parsed file as text either in stored block order or in the writer's walk order. Assemble lays
 * out a raw file from hand-made parts the writer would not produce: header, type table, block
 * sizes, string table, block bodies and footer, in that order. NodeBytes makes node bodies for it,
 * and Get32 and Put32 patch 32-bit values at byte offsets of the result.
 */
#include "NifTestUtil.h"

#include <dirent.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <unordered_map>

#include "nif/Codec.h"
#include "nif/WriteOrder.h"

namespace nif_test {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened yields an empty vector, which callers check for; the extra
  // parentheses keep the line from parsing as a function declaration.
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> NifFilesIn(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      // Names must be longer than four characters, so a bare ".nif" is skipped; the match is
      // case-sensitive.
      if (n.size() > 4 && n.substr(n.size() - 4) == ".nif") out.push_back(folder + "/" + n);
    }
    closedir(d);
  }
  // readdir returns entries in no fixed order; sorting keeps the test order stable.
  std::sort(out.begin(), out.end());
  return out;
}

std::string DumpAll(const nif::NifFile& f) {
  std::string out;
  for (const auto& b : f.blocks) {
    out += std::to_string(b->GetBlockIndex()) + " " + b->GetType().GetTypeName() + "\n";
    out += b->Dump(1u << 30);
  }
  return out;
}

std::string WalkDump(const nif::NifFile& f) {
  const std::vector<nif::NiObject*> order = nif::detail::WriteOrder(f.root.get());
  std::unordered_map<const nif::RefObject*, size_t> place;
  for (size_t k = 0; k < order.size(); ++k) place.emplace(order[k], k);
  // Links to blocks the root does not reach print as "unwritten" rather than an index, so the text
  // depends only on the walk and not on stored positions.
  auto linkText = [&](const nif::RefObject* o) {
    auto it = place.find(o);
    return it == place.end() ? std::string("unwritten") : "@" + std::to_string(it->second);
  };
  std::string out;
  for (size_t k = 0; k < order.size(); ++k) {
    out += std::to_string(k) + " " + order[k]->GetType().GetTypeName() + "\n";
    nif::detail::DumpRecord(out, order[k]->Fields(), 1, linkText, size_t(-1));
  }
  return out;
}

namespace {
// Values are appended in host byte order.
void Add(std::vector<uint8_t>& b, const void* p, size_t n) {
  const uint8_t* c = static_cast<const uint8_t*>(p);
  b.insert(b.end(), c, c + n);
}
template <class T>
void Add(std::vector<uint8_t>& b, T v) {
  Add(b, &v, sizeof v);
}
void AddSized(std::vector<uint8_t>& b, const std::string& s) {
  Add<uint32_t>(b, static_cast<uint32_t>(s.size()));
  Add(b, s.data(), s.size());
}
}  // namespace

std::vector<uint8_t> Assemble(const RawNif& n) {
  std::vector<uint8_t> b;
  const std::string line = "Gamebryo File Format, Version 20.2.0.7\n";
  Add(b, line.data(), line.size());
  Add<uint32_t>(b, 0x14020007);
  Add<uint8_t>(b, 1);
  Add<uint32_t>(b, 12);
  Add<uint32_t>(b, static_cast<uint32_t>(n.blocks.size()));
  Add<uint32_t>(b, 83);
  // Each 16-bit 0x0001 lays down the bytes 1, 0 on a little-endian host, the same pair
  // WithEmptyHeaderTexts writes for each empty header text.
  for (int k = 0; k < 3; ++k) Add<uint16_t>(b, 0x0001);
  Add<uint16_t>(b, static_cast<uint16_t>(n.typeNames.size()));
  for (const auto& t : n.typeNames) AddSized(b, t);
  for (uint16_t t : n.blockTypes) Add<uint16_t>(b, t);
  for (const auto& blk : n.blocks) Add<uint32_t>(b, static_cast<uint32_t>(blk.size()));
  size_t maxLen = 0;
  for (const auto& s : n.strings) maxLen = std::max(maxLen, s.size());
  Add<uint32_t>(b, static_cast<uint32_t>(n.strings.size()));
  Add<uint32_t>(b, static_cast<uint32_t>(maxLen));
  for (const auto& s : n.strings) AddSized(b, s);
  Add<uint32_t>(b, 0);
  for (const auto& blk : n.blocks) Add(b, blk.data(), blk.size());
  // The footer holds the root count, then the root indices; RawNif starts with the single root 0.
  Add<uint32_t>(b, static_cast<uint32_t>(n.roots.size()));
  for (int32_t r : n.roots) Add<int32_t>(b, r);
  return b;
}

std::vector<uint8_t> NodeBytes(int32_t name, const std::vector<int32_t>& children, int32_t collision) {
  std::vector<uint8_t> b;
  Add<int32_t>(b, name);
  Add<uint32_t>(b, 0);   // extra data
  Add<int32_t>(b, -1);   // controller
  Add<uint32_t>(b, 14);  // flags
  for (int k = 0; k < 3; ++k) Add<float>(b, 0.0f);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) Add<float>(b, i == j ? 1.0f : 0.0f);
  Add<float>(b, 1.0f);
  Add<int32_t>(b, collision);
  // With no extra data, the children count lands at byte 72 of the block (4 name, 4 extra count, 4
  // controller, 4 flags, 12 translation, 36 rotation, 4 scale, 4 collision), the offset the
  // corrupt-input tests patch; one child makes the block 84 bytes.
  Add<uint32_t>(b, static_cast<uint32_t>(children.size()));
  for (int32_t c : children) Add<int32_t>(b, c);
  Add<uint32_t>(b, 0);  // effects
  return b;
}

// The caller must keep at+4 within b.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  uint32_t v;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  std::memcpy(b.data() + at, &v, 4);
}

}  // namespace nif_test
