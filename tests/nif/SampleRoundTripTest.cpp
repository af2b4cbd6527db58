// Real Skyrim LE meshes survive reading and writing unchanged; other games are refused.
#include <gtest/gtest.h>

#include "NifTestUtil.h"
#include "SharedFiles.h"

namespace {

using nif_test::ReadBytes;

std::vector<std::string> SkyrimSamples() {
  std::vector<std::string> all = nif_test::NifFilesIn(tess_test::sharedPath("nif/samples/le-cms"));
  for (auto& f : nif_test::NifFilesIn(tess_test::sharedPath("nif/samples/le-other"))) all.push_back(f);
  return all;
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

TEST(SampleRoundTrip, SkyrimFilesRewriteByteIdenticalAndKeepEveryValue) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  const auto files = SkyrimSamples();
  ASSERT_GE(files.size(), 19u);
  for (const std::string& path : files) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> original = ReadBytes(path);
    const nif::NifFile f = nif::ReadNifFile(path);
    ASSERT_EQ(f.roots.size(), 1u);

    EXPECT_TRUE(nif::WriteNifTreeToMemory(f.root, f.info) == original) << "own header texts";

    const std::vector<uint8_t> plain =
        nif::WriteNifTreeToMemory(f.root, nif::NifInfo(nif::VER_20_2_0_7, 12, 83));
    EXPECT_TRUE(plain == WithEmptyHeaderTexts(original)) << "header of a conversion";

    const nif::NifFile again = nif::ReadNifFileFromMemory(plain.data(), plain.size());
    EXPECT_EQ(nif_test::DumpAll(again), nif_test::DumpAll(f));
    EXPECT_EQ(again.info.creator, "");
  }
}

TEST(SampleRoundTrip, WrittenFileOnDiskReadsBack) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms/sdp_bedroll01.nif");
  const std::string in = tess_test::sharedPath("nif/samples/le-cms/sdp_bedroll01.nif");
  const std::string out = ::testing::TempDir() + "/bedroll_rewrite.nif";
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
