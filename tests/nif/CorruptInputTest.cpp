// Damaged files are refused with a message that says where, never with a crash.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "NifTestUtil.h"
#include "BytesRead.h"
#include "SharedFiles.h"
#include "TempDir.h"

namespace {

using namespace nif;
using Bytes = std::vector<uint8_t>;

// A small mesh made in code: fade node root, one shape with data.
Bytes MadeInCode() {
  Ref<BSFadeNode> root = new BSFadeNode;
  root->SetName("Root");
  Ref<NiTriShape> shape = new NiTriShape;
  shape->SetName("Shape");
  Ref<NiTriShapeData> data = new NiTriShapeData;
  data->SetVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
  data->SetTriangles({{0, 1, 2}});
  shape->SetData(data);
  root->AddChild(Ref<NiAVObject>(shape));
  return WriteNifTreeToMemory(Ref<NiObject>(root));
}

struct Case {
  const char* name;
  // Damages the file; returns the texts the message must hold ("@N" = "at byte N").
  std::function<std::vector<std::string>(Bytes&, const NifFile&)> damage;
};

std::string At(size_t n) {
  return "at byte " + std::to_string(n);
}

// Offsets inside the root node (block 0): extra data count a, then children.
size_t NumChildrenAt(const Bytes& b, const NifFile& f) {
  return f.blockOffsets[0] + 72 + 4 * nif_test::Get32(b, f.blockOffsets[0] + 4);
}

std::vector<Case> Cases() {
  auto root = [](const NifFile& f) { return "block 0 (" + f.blocks[0]->GetType().GetTypeName() + ")"; };
  auto versionAt = [](const Bytes& b) {
    return static_cast<size_t>(std::find(b.begin(), b.end(), '\n') - b.begin()) + 1;
  };
  return {
      {"cut in the header",
       [](Bytes& b, const NifFile&) -> std::vector<std::string> {
         b.resize(50);
         return {"file truncated in the header at byte"};
       }},
      {"cut in a block",
       [](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         b.resize(f.blockOffsets[1] + 5);
         return {"file truncated: the header claims " + std::to_string(f.footerOffset) +
                 " bytes, the file holds " + std::to_string(b.size()) + "; block 1 (" +
                 f.blocks[1]->GetType().GetTypeName() + ") " + At(f.blockOffsets[1])};
       }},
      {"cut in the footer",
       [](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         b.resize(f.footerOffset + 2);
         return {"footer", At(f.footerOffset)};
       }},
      {"block larger than its fields",
       [root](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         const uint32_t size = nif_test::Get32(b, f.blockSizeOffset);
         nif_test::Put32(b, f.blockSizeOffset, size + 4);
         return {root(f), At(f.blockOffsets[0]), "recorded size is " + std::to_string(size + 4)};
       }},
      {"block smaller than its fields",
       [root](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         nif_test::Put32(b, f.blockSizeOffset, nif_test::Get32(b, f.blockSizeOffset) - 4);
         return {root(f), "left in the block"};
       }},
      {"unknown block type",
       [](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         b[f.typeNamesOffset + 2 + 4] = 'X';
         return {"block 0 " + At(f.blockOffsets[0]), "unknown block type \"X"};
       }},
      {"block type index outside the table",
       [](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         b[f.typeIndexOffset] = 0xFF;
         b[f.typeIndexOffset + 1] = 0x7F;
         return {"block 0 " + At(f.blockOffsets[0]), "block type index 32767 is outside"};
       }},
      {"count larger than the block",
       [root](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         const size_t at = NumChildrenAt(b, f);
         nif_test::Put32(b, at, 0x10000000);
         return {root(f), At(at + 4), "field \"Children\": 268435456 elements of 4 bytes"};
       }},
      {"ref outside the block list",
       [root](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         const size_t at = NumChildrenAt(b, f) + 4;
         nif_test::Put32(b, at, 5000);
         return {root(f), At(at), "field \"Children\": refers to block 5000"};
       }},
      {"node that is its own ancestor",
       [root](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         nif_test::Put32(b, NumChildrenAt(b, f) + 4, 0);
         return {root(f), At(f.blockOffsets[0]), "reference cycle"};
       }},
      {"footer root outside the block list",
       [](Bytes& b, const NifFile& f) -> std::vector<std::string> {
         nif_test::Put32(b, f.footerOffset + 4, 77);
         return {"footer " + At(f.footerOffset), "root 77 is outside"};
       }},
      {"other NIF version",
       [versionAt](Bytes& b, const NifFile&) -> std::vector<std::string> {
         nif_test::Put32(b, versionAt(b), 0x14000005);
         return {"found NIF 20.0.0.5;",
                 "supported is Skyrim LE NIF 20.2.0.7, user version 12, BS version 83"};
       }},
      {"big-endian",
       [versionAt](Bytes& b, const NifFile&) -> std::vector<std::string> {
         b[versionAt(b) + 4] = 0;
         return {"found big-endian NIF 20.2.0.7"};
       }},
      {"other user version",
       [versionAt](Bytes& b, const NifFile&) -> std::vector<std::string> {
         nif_test::Put32(b, versionAt(b) + 5, 11);
         return {"found NIF 20.2.0.7, user version 11;"};
       }},
      {"other BS version",
       [versionAt](Bytes& b, const NifFile&) -> std::vector<std::string> {
         nif_test::Put32(b, versionAt(b) + 13, 100);
         return {"found NIF 20.2.0.7, user version 12, BS version 100;"};
       }},
      {"not a NIF file",
       [](Bytes& b, const NifFile&) -> std::vector<std::string> {
         b.assign(200, 'x');
         return {"not a NIF file"};
       }},
      {"empty file",
       [](Bytes& b, const NifFile&) -> std::vector<std::string> {
         b.clear();
         return {"not a NIF file"};
       }},
  };
}

// What the reader makes of the first n bytes of a file of `fileSize` bytes: its message, or what it
// read.
std::string Verdict(const Bytes& b, size_t n, uint64_t fileSize) {
  try {
    const NifFile f = ReadNifFileFromMemory(b.data(), n, fileSize);
    return "read " + std::to_string(f.blocks.size()) + " blocks, footer at " +
           std::to_string(f.footerOffset) + ", root " + std::to_string(f.root->GetBlockIndex());
  } catch (const NifError& e) {
    return e.what();
  }
}
std::string Verdict(const Bytes& b, size_t n) {
  return Verdict(b, n, b.size());
}

// How many bytes of the file b are held once NifFileExtent is content, reading from none on exactly as
// far as it asks each time.
size_t MeasuredPrefix(const Bytes& b) {
  uint64_t held = 0;
  for (;;) {
    const uint64_t extent = NifFileExtent(b.data(), held, b.size());
    EXPECT_LE(extent, b.size());
    if (extent <= held) return held;
    held = extent;
  }
}

void CheckAll(const Bytes& original) {
  const NifFile layout = ReadNifFileFromMemory(original.data(), original.size());
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    Bytes b = original;
    const std::vector<std::string> want = c.damage(b, layout);
    const std::string msg = nif_test::ErrorOf([&] { ReadNifTreeFromMemory(b.data(), b.size()); });
    ASSERT_NE(msg, "") << "accepted";
    for (const std::string& w : want) EXPECT_NE(msg.find(w), std::string::npos) << msg << "\nwanted: " << w;
    // The header tells how much of the file gives the same message.
    EXPECT_EQ(Verdict(b, MeasuredPrefix(b), b.size()), msg);
  }
  EXPECT_EQ(MeasuredPrefix(original), original.size());
  // Bytes after the footer are ignored and not written back.
  Bytes tail = original;
  tail.insert(tail.end(), {1, 2, 3, 4, 5});
  NifInfo info;
  Ref<NiObject> r = ReadNifTreeFromMemory(tail.data(), tail.size(), &info);
  EXPECT_TRUE(WriteNifTreeToMemory(r, info) == original);
  EXPECT_EQ(MeasuredPrefix(tail), original.size());
}

TEST(CorruptInput, DamagedFileMadeInCodeIsRefusedWithWhereAndWhat) {
  CheckAll(MadeInCode());
}

TEST(CorruptInput, DamagedSampleIsRefusedWithWhereAndWhat) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms/sdp_platformstairs.nif");
  CheckAll(nif_test::ReadBytes(tess_test::sharedPath("nif/samples/le-cms/sdp_platformstairs.nif")));
}

TEST(CorruptInput, EveryPrefixOfASmallFileIsRefusedCleanly) {
  const Bytes b = MadeInCode();
  for (size_t n = 0; n < b.size(); ++n)
    EXPECT_NE(nif_test::ErrorOf([&] { ReadNifTreeFromMemory(b.data(), n); }), "") << n;
}

TEST(CorruptInput, EveryPrefixIsJudgedAsAWholeFileFromItsMeasuredStart) {
  const Bytes b = MadeInCode();
  for (size_t n = 0; n <= b.size(); ++n) {
    const Bytes file(b.begin(), b.begin() + n);
    EXPECT_EQ(Verdict(file, MeasuredPrefix(file), n), Verdict(file, n)) << n;
  }
}

// Only the start of a file whose header is false or claims more than the file holds is needed to
// refuse it, however long the file is.
TEST(CorruptInput, HugeFilesAreJudgedFromTheirStart) {
  const Bytes good = MadeInCode();
  const NifFile layout = ReadNifFileFromMemory(good.data(), good.size());
  const uint64_t huge = uint64_t{8} << 30;
  // After the header line: version, endian byte, user version, then the block count.
  const size_t numBlocksAt = size_t(std::find(good.begin(), good.end(), '\n') - good.begin()) + 1 + 9;
  struct Case {
    const char* name;
    Bytes start;      // the file's first bytes; the rest is as long as `huge` makes it
    uint64_t extent;  // what NifFileExtent says of them
    std::string verdict;
  };
  const auto withValue = [&](size_t at, uint32_t value) {
    Bytes b = good;
    nif_test::Put32(b, at, value);
    return b;
  };
  const std::string truncated = "file truncated in the header at byte ";
  // Every block size at its largest: 12 GiB of blocks.
  Bytes claiming = good;
  uint64_t claimed = layout.blockOffsets[0];
  for (size_t i = 0; i < layout.blocks.size(); ++i) {
    nif_test::Put32(claiming, layout.blockSizeOffset + 4 * i, 0xFFFFFFFFu);
    claimed += 0xFFFFFFFFu;
  }
  size_t beyond = 0;  // the first block to end past the file's end
  while (layout.blockOffsets[0] + (beyond + 1) * uint64_t{0xFFFFFFFFu} <= huge) ++beyond;
  ASSERT_LT(beyond, layout.blocks.size());
  const Case cases[] = {
      {"zeros", Bytes(65536, 0), 128, Verdict(Bytes(128, 0), 128)},
      {"a NIF followed by a long tail", good, good.size(), Verdict(good, good.size())},
      {"block count beyond the file", withValue(numBlocksAt, 0xFFFFFFFFu), layout.typeIndexOffset,
       truncated + std::to_string(layout.typeIndexOffset) + " (reading Block Type Index)"},
      {"string count beyond the file", withValue(layout.stringsOffset, 0xFFFFFFFFu), layout.stringsOffset + 8,
       truncated + std::to_string(layout.stringsOffset + 8) + " (reading Strings)"},
      {"blocks beyond the file", claiming, layout.blockOffsets[0],
       "file truncated: the header claims " + std::to_string(claimed) + " bytes, the file holds " +
           std::to_string(huge) + "; block " + std::to_string(beyond) + " (" +
           layout.blocks[beyond]->GetType().GetTypeName() + ") at byte " +
           std::to_string(layout.blockOffsets[0] + beyond * uint64_t{0xFFFFFFFFu}) +
           " has size 4294967295 and ends past the end of the file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const uint64_t extent = NifFileExtent(c.start.data(), c.start.size(), huge);
    EXPECT_EQ(extent, c.extent);
    EXPECT_EQ(Verdict(c.start, size_t(extent), huge), c.verdict);
  }
}

// A file whose header claims more bytes than it holds is refused from its header, not read whole:
// here a 2 GiB file (a hole after the mesh) whose last block claims 2.5 GiB.
TEST(CorruptInput, HugeFileWhoseHeaderClaimsMoreIsRefusedFromItsStart) {
  Bytes b = MadeInCode();
  const NifFile layout = ReadNifFileFromMemory(b.data(), b.size());
  nif_test::Put32(b, layout.blockSizeOffset + 4 * (layout.blocks.size() - 1), 0xA0000000u);
  tess_test::TempDir dir("nifhuge");
  const std::string path = dir.file("huge.nif");
  tess_test::writeFile(path, std::string(b.begin(), b.end()));
  const uint64_t size = uint64_t{2} << 30;
  if (::truncate(path.c_str(), off_t(size)) != 0)
    GTEST_SKIP() << "the temporary folder takes no sparse files";

  const int64_t before = tess_test::bytesReadSoFar();
  const std::string msg = nif_test::ErrorOf([&] { ReadNifFile(path); });
  const int64_t after = tess_test::bytesReadSoFar();
  EXPECT_EQ(msg, path + ": file truncated: the header claims " +
                     std::to_string(layout.blockOffsets.back() + uint64_t{0xA0000000u}) +
                     " bytes, the file holds " + std::to_string(size) + "; block " +
                     std::to_string(layout.blocks.size() - 1) + " (NiTriShapeData) at byte " +
                     std::to_string(layout.blockOffsets.back()) + " has size " + std::to_string(0xA0000000u) +
                     " and ends past the end of the file");
  if (before >= 0) {
    EXPECT_LT(after - before, 1 << 20);
  }
}

// A FIFO would block the reader and a device never end: both are refused before anything is read.
TEST(CorruptInput, OnlyRegularFilesAreRead) {
  tess_test::TempDir dir("nifspecial");
  const std::string fifo = dir.file("fifo.nif");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = dir.file("zero.nif");
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string folder = dir.file("folder.nif");
  std::filesystem::create_directory(folder);
  for (const std::string& path : {fifo, zero, folder}) {
    SCOPED_TRACE(path);
    EXPECT_EQ(nif_test::ErrorOf([&] { ReadNifFile(path); }),
              "cannot read \"" + path + "\": not a regular file");
  }
  const std::string missing = dir.file("missing.nif");
  EXPECT_EQ(nif_test::ErrorOf([&] { ReadNifTree(missing); }),
            "cannot open \"" + missing + "\": No such file or directory");
}

// A long chain of nodes reads, writes and frees without deep recursion.
TEST(CorruptInput, DeepNodeChainNeedsNoDeepStack) {
  nif_test::RawNif raw;
  raw.typeNames = {"NiNode"};
  const int n = 30000;
  for (int i = 0; i < n; ++i) {
    raw.blockTypes.push_back(0);
    raw.blocks.push_back(i + 1 < n ? nif_test::NodeBytes(-1, {i + 1}) : nif_test::NodeBytes(-1, {}));
  }
  const Bytes b = nif_test::Assemble(raw);
  NifInfo info;
  Ref<NiObject> root = ReadNifTreeFromMemory(b.data(), b.size(), &info);
  EXPECT_EQ(root->GetBlockIndex(), 0);
  EXPECT_TRUE(WriteNifTreeToMemory(root, info) == b);
  // Closing the chain into a loop at its far end is refused as a cycle.
  Bytes loop = b;
  const NifFile f = ReadNifFileFromMemory(b.data(), b.size());
  nif_test::Put32(loop, f.blockOffsets[n - 1] + 72, 1);
  loop.insert(loop.begin() + f.blockOffsets[n - 1] + 76, {0, 0, 0, 0});
  nif_test::Put32(loop, f.blockSizeOffset + 4 * (n - 1), 84);
  const std::string msg = nif_test::ErrorOf([&] { ReadNifTreeFromMemory(loop.data(), loop.size()); });
  EXPECT_NE(msg.find("reference cycle"), std::string::npos) << msg;
}

// Inputs the fuzzer once found faulty: each reads or is refused, and what reads writes back.
TEST(CorruptInput, FuzzRegressionFixtures) {
  for (const std::string& path : nif_test::NifFilesIn(NIF_FIXTURE_DIR)) {
    SCOPED_TRACE(path);
    const Bytes b = nif_test::ReadBytes(path);
    try {
      NifInfo info;
      Ref<NiObject> r = ReadNifTreeFromMemory(b.data(), b.size(), &info);
      const Bytes out = WriteNifTreeToMemory(r, info);
      EXPECT_NO_THROW(ReadNifTreeFromMemory(out.data(), out.size()));
    } catch (const NifError&) {
    }
  }
}

}  // namespace
