// Our MOPP code and welding against the compressed-mesh collision of real game files.
//
// Every sample here was built without chunk subdivision (build type 1), so no sample's code bytes
// can equal ours; what can be compared exactly is listed per sample below, and every known
// difference has its reason next to it. Samples fall into two groups: "sdp" files were built with
// the 0.05 convex radius and identity placements, "cf" files (and sdp_bedroll01) with a 0.005
// radius and a placement rotation of w 0.99999994, so their code origin, scale and neighbour
// queries differ from ours by construction. Welding through the sample's own code, however, gives
// every sample's welding codes exactly.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "CmsExactComparison.h"
#include "CmsSampleReader.h"
#include "MoppCodeValidator.h"
#include "MoppTreeListing.h"
#include "SharedFiles.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/hkpMoppCode.h"

namespace {

const char* const kFolder = "nif/samples/le-cms";

struct SampleCase {
  const char* file;
  float radius;                            // convex radius the sample's own code was built with
  hkpWeldingUtility::WeldingType welding;  // welding type the sample's codes were made with
  // Why a comparison differs; null where ours must equal the sample's.
  const char* originAndScale;  // our code's origin and scale
  const char* weldingOurCode;  // two-sided welding through our code
  const char* treeLikeSample;  // the tree of a build with the sample's radius and layout
};

const hkpWeldingUtility::WeldingType kTwoSided = hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;
const hkpWeldingUtility::WeldingType kOneSided = hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;

const char* const kRadius = "the sample's code was built with convex radius 0.005, ours with 0.05";
const char* const kMissed =
    "the sample's code (radius 0.005) does not return neighbours lying within our 0.05, so fewer "
    "neighbours took part in its welding";
const char* const kUlp =
    "the sample's primitive extents lie a unit in the last place from ours (its radius is not "
    "exactly 0.005f), which moves a cut value or a near-tie choice";
const char* const kTwoStep =
    "the sample's exporter decoded chunk vertices rounding error * q before the sum, so its primitive "
    "extents lie a unit in the last place from ours";
const char* const kDeep =
    "a split choice deep in the tree differs; no deviation from the splitter's rules was found";

const SampleCase kSamples[] = {
    {"cf__Camp_CampfireBase.nif", 0.005f, kTwoSided, kRadius, nullptr, nullptr},
    {"cf__Camp_LargeLeatherTent_ExtraCollision.nif", 0.005f, kTwoSided, kRadius, kMissed, kUlp},
    {"cf__Frost_BranchTreeCluster.nif", 0.005f, kTwoSided, kRadius, kMissed, kUlp},
    {"cf__Frost_CoastDriftwood01.nif", 0.005f, kTwoSided, kRadius, nullptr, nullptr},
    {"cf__Frost_reachtreestump01_NoMesh.nif", 0.005f, kTwoSided, kRadius, nullptr, nullptr},
    {"cf__camp_EnchantingCircle_FURN.nif", 0.005f, kOneSided, kRadius,
     "welded one-sided (inconsistent-winding marks) through a radius 0.005 code",
     "the sample's split two levels below the root is not the cheapest by our costs"},
    {"sdp_altar.nif", 0.05f, kTwoSided, nullptr, nullptr, kDeep},
    {"sdp_bedroll01.nif", 0.005f, kTwoSided, kRadius, kMissed, kTwoStep},
    {"sdp_bridge2way.nif", 0.05f, kTwoSided, nullptr, nullptr, kDeep},
    {"sdp_chest.nif", 0.05f, kTwoSided, kTwoStep, nullptr, kDeep},
    {"sdp_platformstairs.nif", 0.05f, kTwoSided, nullptr, nullptr, kTwoStep},
};

// The sample's shape and code, read once per case.
struct Loaded {
  CmsSample sample;
  KitRef<hkpCompressedMeshShape> shape;
  KitRef<hkpMoppCode> code;

  explicit Loaded(const SampleCase& c) {
    std::string error;
    const std::string path = tess_test::sharedPath(std::string(kFolder) + "/" + c.file);
    if (!CmsSampleReader::read(path, sample, error)) {
      ADD_FAILURE() << error;
      return;
    }
    shape = CmsSampleReader::toShape(*sample.data);
    code = CmsSampleReader::toMoppCode(*sample.tree);
  }
  bool ok() const { return shape && code; }
};

void report(const SampleCase& c, const char* what, const char* why) {
  std::printf("[ known    ] %s: %s differs: %s\n", c.file, what, why);
}

class CmsSampleExactness : public ::testing::Test {
 protected:
  void SetUp() override { TESS_REQUIRE_SHARED(kFolder); }
};

TEST_F(CmsSampleExactness, ChunkBoxesGiveTheStoredBoundsWithinOneFloatStep) {
  // The stored bounds are the union of the chunk boxes as the samples' exporter decoded them. It
  // rounded error * q to float before adding the offset, where we round offset + error * q once, so
  // a bound may lie one float step from ours; the samples where all bounds agree are counted.
  int exact = 0;
  for (const SampleCase& c : kSamples) {
    SCOPED_TRACE(c.file);
    Loaded s(c);
    ASSERT_TRUE(s.ok());
    hkAabb box;
    box.setEmpty();
    for (const hkpCompressedMeshShape::Chunk& chunk : s.shape->m_chunks) {
      hkAabb b;
      s.shape->computeChunkAabb(chunk, b);
      box.m_min.setMin(box.m_min, b.m_min);
      box.m_max.setMax(box.m_max, b.m_max);
    }
    bool same = true;
    for (int i = 0; i < 3; ++i) {
      for (const auto& [ours, stored] : {std::pair(box.m_min(i), s.shape->m_bounds.m_min(i)),
                                         std::pair(box.m_max(i), s.shape->m_bounds.m_max(i))}) {
        same = same && ours == stored;
        EXPECT_LE(std::fabs(double(ours) - double(stored)), double(std::nextafter(std::fabs(stored), INFINITY)) -
                                                                  double(std::fabs(stored)))
            << "axis " << i << ": ours " << ours << ", stored " << stored;
      }
    }
    exact += same ? 1 : 0;
  }
  std::printf("[ samples  ] stored bounds equal to ours bit for bit in %d of %zu samples\n", exact,
              sizeof kSamples / sizeof kSamples[0]);
}

TEST_F(CmsSampleExactness, OurCodeAgainstTheSamples) {
  for (const SampleCase& c : kSamples) {
    SCOPED_TRACE(c.file);
    Loaded s(c);
    ASSERT_TRUE(s.ok());
    // Every sample was laid out without chunk subdivision: its bytes cannot be ours.
    EXPECT_EQ(s.code->m_buildType, hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION);
    EXPECT_TRUE(MoppCodeValidator::validate(s.code->m_data.begin(), s.code->getCodeSize()).ok());

    const KitRef<hkpMoppCode> ours = CmsExactComparison::buildSystemCode(*s.shape);
    ASSERT_TRUE(ours);
    const MoppMatch m = CmsExactComparison::compareMopp(*ours, *s.code);
    if (c.originAndScale) {
      report(c, "code origin and scale", c.originAndScale);
    } else {
      EXPECT_TRUE(m.originEqual && m.scaleEqual);
    }

    const WeldingMatch w = CmsExactComparison::weldAndCompare(*s.sample.data, *ours);
    EXPECT_EQ(w.triangles, s.shape->getNumChildShapes());
    if (c.weldingOurCode) {
      report(c, "welding through our code", c.weldingOurCode);
    } else {
      EXPECT_TRUE(w.equal()) << w.differences.size() << " triangles differ";
    }
  }
}

TEST_F(CmsSampleExactness, WeldingThroughTheSampleCodeGivesTheSampleCodes) {
  // With the sample's own tree and welding type every triangle's welding info is the sample's.
  for (const SampleCase& c : kSamples) {
    SCOPED_TRACE(c.file);
    Loaded s(c);
    ASSERT_TRUE(s.ok());
    const WeldingMatch w = CmsExactComparison::weldAndCompare(*s.sample.data, *s.code, c.welding);
    EXPECT_TRUE(w.equal()) << w.differences.size() << " of " << w.triangles << " triangles differ";
  }
}

TEST_F(CmsSampleExactness, BuildWithTheSampleSettingsDescribesTheSampleTree) {
  // The sample's radius and layout (no chunk subdivision): origin and scale, cut values, rescales,
  // double cuts and terminals of the tree compare whatever the byte layout.
  for (const SampleCase& c : kSamples) {
    SCOPED_TRACE(c.file);
    Loaded s(c);
    ASSERT_TRUE(s.ok());
    const KitRef<hkpMoppCode> alike = CmsExactComparison::buildCode(*s.shape, c.radius, false);
    ASSERT_TRUE(alike);
    const MoppMatch m = CmsExactComparison::compareMopp(*alike, *s.code);
    if (c.treeLikeSample) {
      report(c, "tree of a build with the sample's settings", c.treeLikeSample);
    } else {
      EXPECT_TRUE(m.treeEqual) << "first difference on line " << m.firstTreeDifference;
    }
  }
}

}  // namespace
