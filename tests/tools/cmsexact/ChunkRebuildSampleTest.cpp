// Our chunk construction and strips against the chunks of real game files, rebuilt from the
// chunks' own vertices and triangles. What the files do not keep is the order in which the
// triangles were first given and the corner each started with; the greedy strip builder depends
// on both, so strips and indices are compared by the rules they must keep, and element by element
// only for the chunks that a guessed order (the one that meets the vertices in their stored order)
// happens to reproduce; the chunks' triangles, which the order does not decide, as sets.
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
  int exactChunk;  // a chunk whose strips and indices ours reproduce element by element, or -1
};

const ChunkSample kSamples[] = {
    {"cf__Camp_CampfireBase.nif", -1},
    {"cf__Camp_LargeLeatherTent_ExtraCollision.nif", -1},
    {"cf__Frost_BranchTreeCluster.nif", -1},
    {"cf__Frost_CoastDriftwood01.nif", 0},
    {"cf__Frost_reachtreestump01_NoMesh.nif", -1},
    {"cf__camp_EnchantingCircle_FURN.nif", -1},
    {"sdp_altar.nif", -1},
    {"sdp_bedroll01.nif", -1},
    {"sdp_bridge2way.nif", -1},
    {"sdp_chest.nif", 3},
    {"sdp_platformstairs.nif", -1},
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
  const KitRef<hkpCompressedMeshShape> shape = CmsSampleReader::toShape(*sample.data);
  const KitRef<hkpCompressedMeshShape> ours = ChunkRebuildComparison::rebuild(*shape);
  const RebuildComparison r = ChunkRebuildComparison::compare(*ours, *shape);

  EXPECT_EQ(r.ourChunks, r.sampleChunks);
  EXPECT_TRUE(r.bigTriangles.equal());
  for (size_t i = 0; i < r.chunks.size(); ++i) {
    SCOPED_TRACE("chunk " + std::to_string(i));
    const ChunkComparison& chunk = r.chunks[i];
    // Offsets are the box minima of the snapped vertices: equal when the snap lands every vertex
    // on the sample's grid point.
    EXPECT_TRUE(chunk.offsetEqual);
    EXPECT_EQ(chunk.ourVertices, chunk.sampleVertices);
    EXPECT_EQ(chunk.firstVertexDifference, -1);
    // Each chunk holds the triangles the sample's does; their welding came from other writers.
    EXPECT_TRUE(chunk.verticesEqual);
    EXPECT_EQ(chunk.triangles.onlyOurs, 0);
    EXPECT_EQ(chunk.triangles.onlySample, 0);
    EXPECT_EQ(chunk.triangles.materialDifferences, 0);
    if (int(i) == c.exactChunk) {
      EXPECT_EQ(chunk.firstStripDifference, -1);
      EXPECT_EQ(chunk.firstIndexDifference, -1);
    }
    EXPECT_EQ(ChunkRebuildComparison::checkStripRules(*shape, int(i)), "") << "the sample's strips";
    EXPECT_EQ(ChunkRebuildComparison::checkStripRules(*ours, int(i)), "") << "our strips";
  }
}

INSTANTIATE_TEST_SUITE_P(Samples, ChunkRebuildSample, ::testing::ValuesIn(kSamples),
                         [](const ::testing::TestParamInfo<ChunkSample>& info) {
                           std::string name = info.param.file;
                           for (char& ch : name)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
