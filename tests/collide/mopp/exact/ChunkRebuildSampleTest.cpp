// Our chunk construction and strips against the chunks of real game files, rebuilt from the
// chunks' own vertices and triangles. What the files do not keep is the order in which the
// triangles (and, in a geometry that was split, therefore the vertices) were first given, and the
// corner each triangle started with; the greedy strip builder depends on both, so strips and
// indices are compared by the rules they must keep, not element by element.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "ChunkRebuildComparison.h"
#include "CmsSampleReader.h"
#include "SharedFiles.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"

namespace {

const char* const kFolder = "nif/samples/le-cms";

struct ChunkSample {
  const char* file;
  // Why the rebuilt vertex lists differ; null where every chunk's must equal the sample's.
  const char* vertexOrder;
};

const char* const kSplitOrder =
    "one geometry split into two chunks: a half takes its vertices in the order its triangles first "
    "use them, and the file does not keep the triangles' original order";

const ChunkSample kSamples[] = {
    {"cf__Camp_CampfireBase.nif", nullptr},
    {"cf__Camp_LargeLeatherTent_ExtraCollision.nif", nullptr},
    {"cf__Frost_BranchTreeCluster.nif", kSplitOrder},
    {"cf__Frost_CoastDriftwood01.nif", nullptr},
    {"cf__Frost_reachtreestump01_NoMesh.nif", nullptr},
    {"cf__camp_EnchantingCircle_FURN.nif", nullptr},
    {"sdp_altar.nif", nullptr},
    {"sdp_bedroll01.nif", nullptr},
    {"sdp_bridge2way.nif", nullptr},
    {"sdp_chest.nif", nullptr},
    {"sdp_platformstairs.nif", nullptr},
};

class ChunkRebuildSample : public ::testing::TestWithParam<ChunkSample> {
 protected:
  void SetUp() override { TESS_REQUIRE_SHARED(kFolder); }
};

TEST_P(ChunkRebuildSample, ChunksAndStripsAgreeWithTheSample) {
  const ChunkSample& c = GetParam();
  CmsSample sample;
  std::string error;
  ASSERT_TRUE(
      CmsSampleReader::read(tess_test::sharedPath(std::string(kFolder) + "/" + c.file), sample, error))
      << error;
  hkpCompressedMeshShape* shape = CmsSampleReader::toShape(*sample.data);
  hkpCompressedMeshShape* ours = ChunkRebuildComparison::rebuild(*shape);
  const RebuildComparison r = ChunkRebuildComparison::compare(*ours, *shape);

  EXPECT_EQ(r.ourChunks, r.sampleChunks);
  EXPECT_TRUE(r.bigTrianglesEqual);
  for (size_t i = 0; i < r.chunks.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    const ChunkComparison& chunk = r.chunks[i];
    // Offsets are the box minima of the snapped vertices: equal when the snap lands every vertex
    // on the sample's grid point.
    EXPECT_TRUE(chunk.offsetEqual);
    EXPECT_EQ(chunk.ourVertices, chunk.sampleVertices);
    if (!c.vertexOrder) {
      EXPECT_EQ(chunk.firstVertexDifference, -1);
    }
    EXPECT_EQ(ChunkRebuildComparison::checkStripRules(*shape, int(i)), "") << "the sample's strips";
    EXPECT_EQ(ChunkRebuildComparison::checkStripRules(*ours, int(i)), "") << "our strips";
  }
  ours->removeReference();
  shape->removeReference();
}

INSTANTIATE_TEST_SUITE_P(Samples, ChunkRebuildSample, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<ChunkSample>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
