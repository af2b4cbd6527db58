// The written file of whole conversions stays byte for byte what it was when the digests were
// taken, on one thread and on all of them: the shared samples and generated meshes of 10k
// triangles (the 100k and 1M meshes are checked by bench/convert/conversion_digest_check).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <cinttypes>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "ConversionDigests.h"
#include "ConversionFixtures.h"
#include "SharedFiles.h"
#include "TempDir.h"

namespace {

using namespace digest_test;
using namespace Vennatrope;

constexpr uint32_t STONE = 3741512247u;

std::string hex(uint64_t v) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%016" PRIx64, v);
  return text;
}

// Thread counts every conversion runs with.
std::vector<int> threadCounts() {
  return {1, int(tbb::info::default_concurrency())};
}

TEST(ConversionDigest, GeneratedMeshesWriteThePinnedBytes) {
  for (const PinnedMesh& pinned : pinnedMeshes()) {
    if (pinned.triangles > 10000) continue;
    for (const int threads : threadCounts()) {
      SCOPED_TRACE(std::string(kindName(pinned.kind)) + ", " + std::to_string(threads) + " thread(s)");
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
      tess_test::TempDir folder("digest");
      EXPECT_EQ(hex(convertGenerated(pinned.kind, pinned.triangles, folder.path().string())),
                hex(pinned.digest));
    }
  }
}

// Taken before OBJ faces could name vertices outside their own block, have more than three corners
// or be written with free white space: files read by the narrower rules keep their bytes.
TEST(ConversionDigest, ObjOfSeparatePartsWritesThePinnedBytes) {
  tess_test::TempDir materials("digest-materials");
  engine_test::loadMaterialList(materials.file("nif.xml"));
  for (const int threads : threadCounts()) {
    SCOPED_TRACE(std::to_string(threads) + " thread(s)");
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    tess_test::TempDir folder("digest-parts");
    EXPECT_EQ(hex(convertObjText(separatePartsObj(), folder.path().string())), hex(SEPARATE_PARTS_DIGEST));
  }
  theMaterialList.clear();
}

// A sample converted with its own mesh geometry and one material; template and destination are the
// sample itself unless a template is given. (The other samples have no geometry or are no template.)
struct SampleCase {
  const char* file;
  const char* templ;
  uint64_t digest;
};

const SampleCase kSamples[] = {
    {"le-cms/cf__Frost_BranchTreeCluster.nif", nullptr, 0x0c24386a9c24758aull},
    {"le-cms/cf__Frost_CoastDriftwood01.nif", nullptr, 0x6efeb2536d91842bull},
    {"le-cms/sdp_altar.nif", nullptr, 0x01cd015579073499ull},
    {"le-cms/sdp_bedroll01.nif", nullptr, 0xb12371d9eaa0cfc7ull},
    {"le-cms/sdp_bridge2way.nif", nullptr, 0x94dd5d59b77dde1eull},
    {"le-cms/sdp_chest.nif", nullptr, 0xf2a8d417a41ac42eull},
    {"le-cms/sdp_platformstairs.nif", nullptr, 0xacf9aacbb14cf976ull},
    {"le-cms-chunked/sdp_Totem02.nif", nullptr, 0x9cb3e80f489e1166ull},
    {"le-other/cf__Camp_1stPersonStoneWarAxe.nif", "le-cms/sdp_chest.nif", 0x601ced21e5b2ebedull},
    {"le-other/cf__Camp_ConjuredShelterTrigger.nif", "le-cms/sdp_chest.nif", 0x7fc757d929517ff6ull},
    {"le-other/cf__Camp_LargeFire.nif", "le-cms/sdp_chest.nif", 0x0df3bad82ad26808ull},
    {"le-other/sdp_falmergorget.nif", "le-cms/sdp_chest.nif", 0xf7e8e8a3d1d78fa8ull},
    {"le-other/wl__wl_paperlanterngo.nif", "le-cms/sdp_chest.nif", 0xfe91af85c4a7b324ull},
};

TEST(ConversionDigest, SharedSamplesWriteThePinnedBytes) {
  TESS_REQUIRE_SHARED("nif/samples");
  engine_test::gLog.clear();
  for (const SampleCase& sample : kSamples) {
    const std::string source = tess_test::sharedPath(std::string("nif/samples/") + sample.file);
    const std::string templ =
        sample.templ ? tess_test::sharedPath(std::string("nif/samples/") + sample.templ) : source;
    for (const int threads : threadCounts()) {
      SCOPED_TRACE(std::string(sample.file) + ", " + std::to_string(threads) + " thread(s)");
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
      tess_test::TempDir folder("digest-sample");
      const std::string copy = folder.file("mesh.nif");
      std::filesystem::copy_file(source, copy);
      ::chmod(copy.c_str(), 0644);
      NifCollisionUtility engine;
      engine.setCollTypeHandling(COLL_TYPE_MESH_DATA);
      MaterialMap stone = {{-1, STONE}};
      engine.setMaterialHandling(MAT_HANDLING_SINGLE, stone);
      ASSERT_EQ(engine.addCollision(copy, copy, templ), ADD_COLLISION_OK);
      EXPECT_EQ(hex(fileDigest(copy)), hex(sample.digest));
    }
  }
}

}  // namespace
