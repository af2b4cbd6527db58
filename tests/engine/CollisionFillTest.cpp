// Filling a template's collision chain, with a stand-in for the collision data generation.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ConversionFixtures.h"

namespace {

using namespace conv_test;
using namespace Vennatrope;

// Three fixed vertices, (0,0), (1,1) and (2,4) in x and y, which are not on one line, and one
// triangle 0-1-2 for each code, with the code stored as that triangle's material; an empty list
// gives vertices but no triangles.
hkGeometry triangles(std::vector<uint32_t> codes) {
  hkGeometry g;
  for (int i = 0; i < 3; ++i) g.m_vertices.pushBack(hkVector4(float(i), float(i * i), 0.0f, 0.0f));
  for (uint32_t code : codes) g.m_triangles.expandOne().set(0, 1, 2, int(code));
  return g;
}

// Per-triangle materials in order, used to read both what the build received and what the caller's
// list holds afterwards.
std::vector<int> materialsOf(const hkGeometry& g) {
  std::vector<int> out;
  for (const hkGeometry::Triangle& t : g.m_triangles) out.push_back(t.m_material);
  return out;
}

// Serialises a tree to memory so that a test can prove, byte for byte, that nothing under it
// changed.
std::vector<uint8_t> bytesOf(const nif::Ref<nif::NiObject>& root) {
  return nif::WriteNifTreeToMemory(root);
}

// SetUp empties gLog, resets gFake to its defaults and routes the engine's build to fakeBuild, so
// each test starts with zero calls and fakeBuild's default settings.
class CollisionFill : public testing::Test {
 protected:
  void SetUp() override {
    gLog.clear();
    gFake = FakeBuild();
    m_engine.buildCollision = fakeBuild;
  }
  TestEngine m_engine;
};

TEST_F(CollisionFill, MaterialTableInFirstUseOrderAndTrianglesRenumbered) {
  const uint32_t A = 0xDF02F237u, B = 365420259u, C = 131151687u;
  // Codes take table slots in the order of their first use, and a geometry counts only its first
  // triangle: geometry 0 gives A slot 0, geometry 1 gives B slot 1, geometry 4 starts with C and
  // gives it slot 2, and the A and B that follow in it add nothing.
  GeometryList geometries = {triangles({A, A}), triangles({B}),       hkGeometry(),
                             triangles({A}),    triangles({C, A, B}), triangles({B, C})};
  const Chain chain = makeChain();
  ASSERT_EQ(m_engine.injectCollisionData(geometries, chain.mopp, chain.data), ADD_COLLISION_OK);

  // The chain's old entries (111, 5) and (222, 6) from makeChain are replaced rather than
  // extended, and every new entry carries 1 in unknownInteger.
  const std::vector<nif::bhkCMSDMaterial>& table = chain.data->GetChunkMaterials();
  ASSERT_EQ(table.size(), 3u);
  const uint32_t expectedCodes[] = {A, B, C};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(table[i].skyrimMaterial, expectedCodes[i]);
    EXPECT_EQ(table[i].unknownInteger, 1u);
  }
  EXPECT_EQ(chain.data->GetNumMaterials(), 3u);
  // A geometry takes its first triangle's code for all its triangles; one without triangles still
  // reaches the build.
  const std::vector<std::vector<int>> expected = {{0, 0}, {1}, {}, {0}, {2, 2, 2}, {1, 1}};
  // The geometry without triangles is still passed on, so the build sees six geometries, not five.
  ASSERT_EQ(gFake.seen.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(materialsOf(gFake.seen[i]), expected[i]) << "geometry " << i;
    // The renumbering is written into the caller's list as well, so both views must agree.
    EXPECT_EQ(materialsOf(geometries[i]), expected[i]) << "caller's geometry " << i;
  }
  // makeChain's error 0.001 and 17 bits per index equal makeFakeShape's, so no quantisation
  // warning is expected.
  EXPECT_TRUE(gLog.empty());
}

TEST_F(CollisionFill, CompleteChainIsFilledAndTargetsSet) {
  const Chain chain = makeChain();
  const nif::Ref<nif::BSFadeNode> templ = makeTemplate(chain);
  const nif::Ref<nif::NiNode> target = new nif::NiNode;
  GeometryList geometries = {triangles({5u})};

  const Vennatrope::CollisionFill fill = m_engine.createCollisionNode(geometries, chain.collision, target);
  EXPECT_EQ(fill.collision, chain.collision);
  EXPECT_EQ(fill.result, ADD_COLLISION_OK);
  EXPECT_EQ(gFake.calls, 1);
  EXPECT_FALSE(chain.collision->GetTarget());
  EXPECT_EQ(chain.shape->GetTarget().get(), target.get());
  // Two chunks and one big triangle are makeFakeShape's counts, replacing makeChain's three chunks
  // and two big triangles; the scale 1024 is the w of makeFakeCode's offset, replacing 77.
  EXPECT_EQ(chain.data->GetNumChunks(), 2u);
  EXPECT_EQ(chain.data->GetNumBigTris(), 1u);
  EXPECT_EQ(chain.mopp->GetMoppScale(), 1024.0f);
  EXPECT_TRUE(gLog.empty());  // a template like the game files needs no warning
}

TEST_F(CollisionFill, TemplateQuantisationUnlikeTheBuiltDataIsReplacedWithAWarning) {
  const Chain chain = makeChain();
  // Both values differ from makeFakeShape's 0.001 and 17, so the fill overwrites them and logs one
  // level-1 warning quoting the template's old values.
  chain.data->SetError(0.01f);
  chain.data->SetBitsPerIndex(16);
  GeometryList geometries = {triangles({5u})};
  ASSERT_EQ(m_engine.injectCollisionData(geometries, chain.mopp, chain.data), ADD_COLLISION_OK);
  EXPECT_EQ(chain.data->GetError(), 0.001f);
  EXPECT_EQ(chain.data->GetBitsPerIndex(), 17u);
  ASSERT_EQ(gLog.size(), 1u);
  EXPECT_EQ(gLog[0].first, 1);
  EXPECT_NE(gLog[0].second.find("Error 0.01, Bits Per Index 16"), std::string::npos) << gLog[0].second;
}

// Each failure is logged with its own cause and ends the conversion with its own result.
TEST_F(CollisionFill, FailedBuildsLeaveEveryBlockUntouched) {
  // fakeBuild returns no code when limits is not LIMITS_OK; otherwise codeSize -1 makes it report
  // moppFailure, while a size of 0 or more makes code of that size.
  struct Case {
    const char* name;
    int codeSize;
    MoppBuildFailure moppFailure;
    hkpCompressedMeshShape::LimitsResult limits;
    int32_t result;
    const char* message;
  };
  // The numbers in the limit messages come from makeFakeShape: 2 chunks and 3 big vertices.
  const Case cases[] = {
      {"no triangles", -1, MoppBuildFailure::NO_PRIMITIVES, hkpCompressedMeshShape::LIMITS_OK,
       ADD_COLLISION_NO_GEOMETRY, "No collision triangles left after filtering degenerate triangles."},
      {"too many triangles for one MOPP build", -1, MoppBuildFailure::TOO_MANY_PRIMITIVES,
       hkpCompressedMeshShape::LIMITS_OK, ADD_COLLISION_MESH_TOO_LARGE,
       "Collision mesh too large for the MOPP code: too many triangles for one build."},
      {"coordinate not finite", -1, MoppBuildFailure::NON_FINITE_EXTENT, hkpCompressedMeshShape::LIMITS_OK,
       ADD_COLLISION_WRITE_FAILED, "a collision triangle has a coordinate that is not finite"},
      {"no cut", -1, MoppBuildFailure::NO_CUT, hkpCompressedMeshShape::LIMITS_OK, ADD_COLLISION_WRITE_FAILED,
       "no splitting plane was found for part of the collision mesh"},
      {"too many chunks", 48, MoppBuildFailure::NONE, hkpCompressedMeshShape::LIMIT_CHUNKS,
       ADD_COLLISION_MESH_TOO_LARGE, "too many chunks (2, at most 16382)"},
      {"too many big vertices", 48, MoppBuildFailure::NONE, hkpCompressedMeshShape::LIMIT_BIG_VERTICES,
       ADD_COLLISION_MESH_TOO_LARGE, "too many big vertices (3, at most 65536)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    gFake.codeSize = c.codeSize;
    gFake.moppFailure = c.moppFailure;
    gFake.limits = c.limits;
    const Chain chain = makeChain();
    chain.data->SetError(0.5f);  // would be replaced by a successful fill
    const nif::Ref<nif::BSFadeNode> templ = makeTemplate(chain);
    // Taken over the whole template, so the compare below catches a change to any block, including
    // the 0.5 error that a successful fill would replace.
    const std::vector<uint8_t> before = bytesOf(templ);
    const nif::Ref<nif::NiNode> target = new nif::NiNode;
    GeometryList geometries = {triangles({5u})};

    const Vennatrope::CollisionFill fill = m_engine.createCollisionNode(geometries, chain.collision, target);
    EXPECT_EQ(fill.collision, chain.collision);
    EXPECT_EQ(fill.result, c.result);
    EXPECT_EQ(bytesOf(templ), before);
    EXPECT_FALSE(chain.shape->GetTarget());
    ASSERT_EQ(gLog.size(), 1u);
    // Failures log at level 2, while the warnings in the other tests use level 1.
    EXPECT_EQ(gLog[0].first, 2);
    EXPECT_NE(gLog[0].second.find(c.message), std::string::npos) << gLog[0].second;
  }
}

TEST_F(CollisionFill, IncompleteChainsKeepTheTemplatesCollisionWithAWarning) {
  struct Case {
    const char* name;
    // Each case breaks one link of a fresh chain; captureless lambdas convert to this plain
    // function pointer.
    void (*cut)(const Chain&);
  };
  const Case cases[] = {
      {"no body", [](const Chain& c) { c.collision->SetBody(nullptr); }},
      {"list shape under the body",
       [](const Chain& c) {
         // The body now leads to a list shape, so no MOPP tree is reached.
         c.body->SetShape(nif::DynamicCast<nif::bhkShape>(nif::CreateObject("bhkListShape")).get());
       }},
      {"tree over a box",
       [](const Chain& c) {
         // The tree now sits over a box instead of a compressed mesh.
         c.mopp->SetShape(nif::DynamicCast<nif::bhkShape>(nif::CreateObject("bhkBoxShape")).get());
       }},
      {"compressed mesh without data", [](const Chain& c) { c.shape->SetData(nullptr); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    // Reset per case because SetUp runs once for the whole loop, so a call in one case would
    // otherwise carry into the next.
    gFake.calls = 0;
    const Chain chain = makeChain();
    // Cut before makeTemplate, so the template holds the broken chain.
    c.cut(chain);
    const nif::Ref<nif::BSFadeNode> templ = makeTemplate(chain);
    const nif::Ref<nif::NiNode> target = new nif::NiNode;
    GeometryList geometries = {triangles({5u})};
    // Taken from the collision object down, the part a fill could change.
    const std::vector<uint8_t> before = bytesOf(chain.collision);

    const Vennatrope::CollisionFill fill = m_engine.createCollisionNode(geometries, chain.collision, target);
    EXPECT_EQ(fill.collision, chain.collision);
    EXPECT_EQ(fill.result, ADD_COLLISION_OK);
    EXPECT_EQ(gFake.calls, 0);
    EXPECT_FALSE(chain.collision->GetTarget());
    EXPECT_EQ(bytesOf(chain.collision), before);
    ASSERT_EQ(gLog.size(), 1u);
    EXPECT_EQ(gLog[0].first, 1);
  }
}

// An empty list, a null tree or null data is refused before the build; the caller's code 5 stays
// as it was instead of becoming slot 0.
TEST_F(CollisionFill, NothingToFillWithIsRefused) {
  const Chain chain = makeChain();
  GeometryList empty;
  GeometryList one = {triangles({5u})};
  EXPECT_EQ(m_engine.injectCollisionData(empty, chain.mopp, chain.data), ADD_COLLISION_NO_GEOMETRY);
  EXPECT_EQ(m_engine.injectCollisionData(one, nullptr, chain.data), ADD_COLLISION_NO_GEOMETRY);
  EXPECT_EQ(m_engine.injectCollisionData(one, chain.mopp, nullptr), ADD_COLLISION_NO_GEOMETRY);
  EXPECT_EQ(gFake.calls, 0);
  EXPECT_EQ(materialsOf(one[0]), std::vector<int>{5});
}

}  // namespace
