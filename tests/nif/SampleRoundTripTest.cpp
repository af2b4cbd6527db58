// Real Skyrim LE meshes survive reading and writing unchanged; other games are refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "NifTestUtil.h"
#include "SharedFiles.h"
#include "nif/WriteOrder.h"

namespace {

using nif_test::ReadBytes;

std::vector<std::string> SkyrimSamples() {
  std::vector<std::string> all;
  for (const char* folder : {"nif/samples/le-cms", "nif/samples/le-cms-chunked", "nif/samples/le-other"})
    for (auto& f : nif_test::NifFilesIn(tess_test::sharedPath(folder))) all.push_back(f);
  return all;
}

std::string FileName(const std::string& path) {
  return path.substr(path.rfind('/') + 1);
}

// The samples whose blocks are not stored in the order their root reaches them: how often they
// store a pair of neighbouring blocks the other way round.
const std::map<std::string, std::map<std::string, int>>& Departing() {
  static const std::map<std::string, std::map<std::string, int>> departing = {
      {"sdp_bedroll01.nif", {{"bhkCompressedMeshShape before bhkCompressedMeshShapeData", 1}}},
  };
  return departing;
}

// Where the stored order departs from the walk: each pair of neighbours stored the other way round,
// or "other" for any other difference.
std::map<std::string, int> Departures(const nif::NifFile& f) {
  const std::vector<nif::NiObject*> walk = nif::detail::WriteOrder(f.root.get());
  std::map<std::string, int> out;
  if (walk.size() != f.blocks.size()) ++out["other: " + std::to_string(walk.size()) + " blocks reached"];
  for (size_t i = 0; i < std::min(walk.size(), f.blocks.size()); ++i) {
    if (walk[i] == f.blocks[i].get()) continue;
    if (i + 1 < walk.size() && walk[i] == f.blocks[i + 1].get() && walk[i + 1] == f.blocks[i].get()) {
      ++out[f.blocks[i]->GetType().GetTypeName() + " before " + f.blocks[i + 1]->GetType().GetTypeName()];
      ++i;
    } else {
      ++out["other: block " + std::to_string(i)];
    }
  }
  return out;
}

// The original bytes with the three BS header texts emptied.
std::vector<uint8_t> WithEmptyHeaderTexts(const std::vector<uint8_t>& b) {
  size_t p = std::find(b.begin(), b.end(), '\n') - b.begin() + 1 + 4 + 1 + 4 + 4 + 4;
  std::vector<uint8_t> out(b.begin(), b.begin() + p);
  for (int k = 0; k < 3; ++k) {
    p += 1 + b[p];
    out.push_back(1);
    out.push_back(0);
  }
  out.insert(out.end(), b.begin() + p, b.end());
  return out;
}

// The string table and groups of a file: the bytes between their count and the first block.
std::vector<uint8_t> StringsAndGroups(const std::vector<uint8_t>& b, const nif::NifFile& f) {
  return std::vector<uint8_t>(b.begin() + f.stringsOffset, b.begin() + f.blockOffsets.at(0));
}

TEST(SampleRoundTrip, SkyrimFilesAreStoredInTheOrderTheirRootReachesTheBlocks) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  for (const std::string& path : SkyrimSamples()) {
    SCOPED_TRACE(path);
    const auto it = Departing().find(FileName(path));
    const std::map<std::string, int> none;
    EXPECT_EQ(Departures(nif::ReadNifFile(path)), it == Departing().end() ? none : it->second);
  }
}

// Files in that order write back byte for byte; the others in that order, with the same blocks,
// header and string table, and from then on unchanged.
TEST(SampleRoundTrip, SkyrimFilesRewriteInThatOrderAndKeepEveryValue) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  const auto files = SkyrimSamples();
  ASSERT_GE(files.size(), 20u);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> original = ReadBytes(path);
    const nif::NifFile f = nif::ReadNifFile(path);
    ASSERT_EQ(f.roots.size(), 1u);

    const std::vector<uint8_t> own = nif::WriteNifTreeToMemory(f.root, f.info);
    if (Departing().count(FileName(path)) == 0) {
      EXPECT_TRUE(own == original) << "own header texts";
    } else {
      EXPECT_FALSE(own == original);
      const nif::NifFile r = nif::ReadNifFileFromMemory(own.data(), own.size());
      EXPECT_TRUE(Departures(r).empty());
      EXPECT_EQ(nif_test::WalkDump(r), nif_test::WalkDump(f));
      EXPECT_EQ(own.size(), original.size());
      EXPECT_TRUE(std::equal(original.begin(), original.begin() + f.typeNamesOffset, own.begin()));
      EXPECT_TRUE(StringsAndGroups(own, r) == StringsAndGroups(original, f));
      EXPECT_TRUE(nif::WriteNifTreeToMemory(r.root, r.info) == own);
    }

    const std::vector<uint8_t> plain =
        nif::WriteNifTreeToMemory(f.root, nif::NifInfo(nif::VER_20_2_0_7, 12, 83));
    EXPECT_TRUE(plain == WithEmptyHeaderTexts(own)) << "header of a conversion";

    const nif::NifFile again = nif::ReadNifFileFromMemory(plain.data(), plain.size());
    EXPECT_EQ(nif_test::WalkDump(again), nif_test::WalkDump(f));
    EXPECT_EQ(again.info.creator, "");
  }
}

TEST(SampleRoundTrip, WrittenFileOnDiskReadsBack) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms/sdp_chest.nif");
  const std::string in = tess_test::sharedPath("nif/samples/le-cms/sdp_chest.nif");
  const std::string out = ::testing::TempDir() + "/chest_rewrite.nif";
  nif::NifInfo info;
  nif::Ref<nif::NiObject> root = nif::ReadNifTree(in, &info);
  nif::WriteNifTree(out, root, info);
  EXPECT_TRUE(ReadBytes(out) == ReadBytes(in));
  std::remove(out.c_str());
}

TEST(SampleRoundTrip, OtherGamesAreRefusedWithTheVersionMessage) {
  TESS_REQUIRE_SHARED("nif/samples/other-games");
  const struct {
    const char* file;
    const char* found;
  } cases[] = {
      {"cf__Seed_PerishedFood01_SE.nif", "found NIF 20.2.0.7, user version 12, BS version 100"},
      {"f4vr_btn-exit.nif", "found NIF 20.2.0.7, user version 12, BS version 130"},
      {"fo3_762mmprojectile.nif", "found NIF 20.2.0.7, user version 11"},
      {"sdp_DA_Mask_GND.nif", "found NIF 4.0.0.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const std::string path = tess_test::sharedPath(std::string("nif/samples/other-games/") + c.file);
    const std::string msg = nif_test::ErrorOf([&] { nif::ReadNifTree(path); });
    EXPECT_NE(msg.find(c.found), std::string::npos) << msg;
    EXPECT_NE(msg.find("Skyrim LE NIF 20.2.0.7, user version 12, BS version 83"), std::string::npos) << msg;
  }
}

}  // namespace
