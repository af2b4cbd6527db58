#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "WeldingFixtures.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkpSimpleMeshShape.h"
#include "kit/hkpTriangleUtil.h"

using namespace welding_test;

namespace {

using W = hkpMeshWeldingUtility;
using Codes = std::vector<EdgeCodes>;
constexpr auto TWO_SIDED = hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;
constexpr auto ANTICLOCKWISE = hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE;

// Counter-clockwise seen from +z; its edge 0 runs from the origin along +x and its outside lies
// towards -y.
const Tri kT = {{0, 0, 0}, {1, 0, 0}, {0.5f, 1, 0}};

// A neighbour across edge 0 of kT, wound the other way along it, turned by angle about the edge
// (0: in kT's plane, positive: bending down, a convex edge).
Tri hinge(double angle) {
  return {{1, 0, 0}, {0, 0, 0}, {0.5f, float(-std::cos(angle)), float(-std::sin(angle))}};
}

Codes weld(const std::vector<Tri>& tris, bool weldOpenEdges, hkpWeldingUtility::WeldingType type = TWO_SIDED,
           bool disableInconsistent = false) {
  hkpCompressedMeshShape* mesh = bigTriangleMesh(tris);
  BruteForceTree tree(mesh);
  W::weldMeshEdges(*mesh, tree, type, weldOpenEdges, disableInconsistent);
  Codes codes = bigTriangleCodes(*mesh);
  mesh->removeReference();
  return codes;
}

EdgeCodes c(int e0, int e1, int e2, bool inconsistent = false) {
  return {{e0, e1, e2}, inconsistent};
}

hkUint16 info(const EdgeCodes& e) {
  return hkUint16(e.codes[0] | e.codes[1] << 5 | e.codes[2] << 10);
}

TEST(WeldMeshEdges, FixtureCodes) {
  // Long thin triangle with its 1e-5 apex at the origin: corner order (C, A, B) puts the apex in the
  // middle, where the squared-length test of the degeneracy check fires.
  const Tri sliver = {{0, 0, 0}, {1000, 0.01f, 0}, {1000, -0.01f, 0}};
  ASSERT_FALSE(isTriangleDegenerate(sliver.a, sliver.b, sliver.c, 1e-5f));
  ASSERT_FALSE(isTriangleDegenerate(sliver.b, sliver.c, sliver.a, 1e-5f));
  ASSERT_TRUE(isTriangleDegenerate(sliver.c, sliver.a, sliver.b, 1e-5f));
  // Area small enough for the welding's tolerance, large enough to keep its key.
  const Tri thin = {{0, 0, 0}, {1, 0, 0}, {0, 0.001f, 0}};
  ASSERT_FALSE(isTriangleDegenerate(thin.a, thin.b, thin.c, hkDegenerateTriangleTolerance));

  const double halfPi = 1.5707963267948966;
  struct Case {
    const char* what;
    std::vector<Tri> tris;
    bool weldOpenEdges;
    Codes expected;  // of the first triangles
  } cases[] = {
      {"an open triangle", {kT}, true, {c(15, 15, 15)}},
      {"an open triangle, open edges not welded", {kT}, false, {c(30, 30, 30)}},
      {"coplanar pair", {kT, hinge(0)}, false, {c(15, 30, 30), c(15, 30, 30)}},
      // Shared corners that differ by less than 0.001 still count as shared.
      {"coplanar pair with nearly equal corners",
       {kT, {{1.0005f, 0, 0}, {-0.0004f, 0, 0}, {0.5f, -1, 0}}},
       false,
       {c(15, 30, 30), c(15, 30, 30)}},
      {"convex right angle", {kT, hinge(halfPi)}, false, {c(22, 30, 30), c(22, 30, 30)}},
      {"concave right angle", {kT, hinge(-halfPi)}, false, {c(8, 30, 30), c(8, 30, 30)}},
      {"neighbours at 0.5 and -0.3", {kT, hinge(0.5), hinge(-0.3)}, false, {c(14, 30, 30)}},
      {"only the neighbour at 0.5", {kT, hinge(0.5)}, false, {c(17, 30, 30)}},
      {"folded back onto the triangle", {kT, hinge(3.1)}, false, {c(29, 30, 30)}},
      // The neighbour covers half of edge 0; edge 2 touches it at the origin, which is too little
      // coverage too: both resolve to angle 0, not to the open-edge angle.
      {"neighbour along half the edge",
       {{{0, 0, 0}, {2, 0, 0}, {1, 1, 0}}, hinge(0)},
       false,
       {c(15, 30, 15), c(15, 15, 15)}},
      // Not colinear (0.03 apart) but within the neighbour's prism margin.
      {"neighbour across a small gap",
       {kT, {{1, -0.03f, 0}, {0, -0.03f, 0}, {0.5f, -1, 0}}},
       false,
       {c(15, 15, 15), c(15, 15, 15)}},
      {"one corner order degenerate", {sliver}, true, {c(15, 15, 0)}},
      {"degenerate for the welding in every order", {thin}, true, {c(0, 0, 0)}},
  };
  for (const Case& k : cases) {
    const Codes got = weld(k.tris, k.weldOpenEdges);
    ASSERT_GE(got.size(), k.expected.size()) << k.what;
    for (size_t i = 0; i < k.expected.size(); ++i)
      EXPECT_EQ(got[i], k.expected[i]) << k.what << ", triangle " << i;
  }
}

TEST(WeldMeshEdges, WholeInfoWordAndCollectionState) {
  hkpCompressedMeshShape* mesh = bigTriangleMesh({kT, hinge(1.5707963267948966)});
  BruteForceTree tree(mesh);
  W::weldMeshEdges(*mesh, tree, TWO_SIDED, true, false);
  EXPECT_EQ(mesh->m_bigTriangles[0].m_weldingInfo, 22 | 15 << 5 | 15 << 10);
  EXPECT_EQ(mesh->m_weldingType, TWO_SIDED);
  EXPECT_TRUE(mesh->m_disableWelding);
  EXPECT_EQ(tree.m_queries, 5);  // one per segment: the edge the two share asks once
  mesh->removeReference();
}

TEST(WeldMeshEdges, OneSidedWeldingMarksInconsistentWinding) {
  // Both triangles run their edge 0 from the origin along +x: they face opposite ways.
  const Tri flipped = {{0, 0, 0}, {1, 0, 0}, {0.5f, -1, 0}};
  const std::string prefix = ".\\Util\\Welding\\hkpMeshWeldingUtility(440): [0xABBA751E] Warning : ";
  const std::string text01 = prefix +
                             "Inconsistent triangle winding between at least triangle 0 and triangle 1. One "
                             "sided welding will not work.\n";
  const std::string text10 = prefix +
                             "Inconsistent triangle winding between at least triangle 1 and triangle 0. One "
                             "sided welding will not work.\n";
  struct Case {
    const char* what;
    std::vector<Tri> tris;
    hkpWeldingUtility::WeldingType type;
    bool disable;
    Codes expected;
    std::vector<std::string> reports;
  } cases[] = {
      // The neighbour still counts through its prism: folded back, angle pi.
      {"one-sided",
       {kT, flipped},
       ANTICLOCKWISE,
       false,
       {c(30, 15, 15, true), c(30, 15, 15, true)},
       {text01, text10}},
      {"clockwise is one-sided too",
       {kT, flipped},
       hkpWeldingUtility::WELDING_TYPE_CLOCKWISE,
       false,
       {c(30, 15, 15, true), c(30, 15, 15, true)},
       {text01, text10}},
      {"inconsistent edges disabled",
       {kT, flipped},
       ANTICLOCKWISE,
       true,
       {c(31, 15, 15, true), c(31, 15, 15, true)},
       {text01, text10}},
      {"two-sided makes no check", {kT, flipped}, TWO_SIDED, true, {c(30, 15, 15), c(30, 15, 15)}, {}},
      {"consistent pair", {kT, hinge(0)}, ANTICLOCKWISE, true, {c(15, 15, 15), c(15, 15, 15)}, {}},
      // Ends within 0.01 of the edge's line but 0.018 radians off its direction: no colinear
      // overlap, so no winding check; the prism still takes it.
      {"crossing at a small angle",
       {kT, {{0, 0.009f, 0}, {1, -0.009f, 0}, {0.5f, -1, 0}}},
       ANTICLOCKWISE,
       false,
       {c(30, 15, 15), c(30, 15, 15)},
       {}},
      // Seen from kT the neighbour's edge covers too little of edge 0 to count; seen from the
      // neighbour kT covers all of its edge, and its warning marks kT too.
      {"short overlap seen from one side only",
       {kT, {{0.95f, 0, 0}, {1, 0, 0}, {1, -0.5f, 0}}},
       ANTICLOCKWISE,
       false,
       {c(15, 15, 15, true), c(30, 15, 15, true)},
       {text10}},
  };
  for (const Case& k : cases) {
    ReportCapture reports;
    EXPECT_EQ(weld(k.tris, true, k.type, k.disable), k.expected) << k.what;
    EXPECT_EQ(reports.m_lines, k.reports) << k.what;
  }
}

// A simple mesh that records every welding write.
class RecordingMesh : public hkpSimpleMeshShape {
 public:
  void setWeldingInfo(hkpShapeKey key, hkUint16 info) override {
    m_writes.push_back({key, info});
    hkpSimpleMeshShape::setWeldingInfo(key, info);
  }
  std::vector<std::pair<hkpShapeKey, hkUint16>> m_writes;
};

TEST(WeldMeshEdges, InconsistentNeighbourIsMarkedKeepingItsCodes) {
  auto* mesh = new RecordingMesh();
  for (const hkVector4& v : {kT.a, kT.b, kT.c, hkVector4(0.5f, -1, 0)}) mesh->m_vertices.pushBack(v);
  mesh->m_triangles.pushBack({0, 1, 2, 0});
  mesh->m_triangles.pushBack({0, 1, 3, 0});
  mesh->m_triangles[1].m_weldingInfo = 0x0421;  // what an earlier pass left
  BruteForceTree tree(mesh);
  ReportCapture quiet;
  W::weldMeshEdges(*mesh, tree, ANTICLOCKWISE, true, false);
  const hkUint16 own = info(c(30, 15, 15)) | 0x8000;
  const std::vector<std::pair<hkpShapeKey, hkUint16>> expected = {{1, 0x8421}, {0, own}, {0, own}, {1, own}};
  EXPECT_EQ(mesh->m_writes, expected);
  mesh->removeReference();
}

TEST(WeldMeshEdges, WeldingTypeNoneOnlyStoresTheType) {
  hkpCompressedMeshShape* mesh = bigTriangleMesh({kT, hinge(0)});
  mesh->m_bigTriangles[0].m_weldingInfo = 0x1234;
  mesh->m_weldingType = TWO_SIDED;
  BruteForceTree tree(mesh);
  W::weldMeshEdges(*mesh, tree, hkpWeldingUtility::WELDING_TYPE_NONE, true, false);
  EXPECT_EQ(mesh->m_weldingType, hkpWeldingUtility::WELDING_TYPE_NONE);
  EXPECT_EQ(mesh->m_bigTriangles[0].m_weldingInfo, 0x1234);
  EXPECT_EQ(mesh->m_bigTriangles[1].m_weldingInfo, 0);
  EXPECT_FALSE(mesh->m_disableWelding);
  EXPECT_EQ(tree.m_queries, 0);
  mesh->removeReference();
}

TEST(WeldMeshEdges, OnlyTriangleCollectionsAreWelded) {
  const std::string warning =
      ".\\Util\\Welding\\hkpMeshWeldingUtility(271): [0x3F508C6A] Warning : hkpShapeCollection must be a "
      "triangle collection that supports welding.\n";
  struct Case {
    int type;
    bool welded;
  } cases[] = {{0, false}, {1, true}, {2, true},  {3, false},  {4, true},
               {5, true},  {6, true}, {7, false}, {200, false}};
  for (const Case& k : cases) {
    hkpCompressedMeshShape* mesh = bigTriangleMesh({kT});
    mesh->m_collectionType = hkpShapeCollection::CollectionType(k.type);
    BruteForceTree tree(mesh);
    ReportCapture reports;
    W::weldMeshEdges(*mesh, tree, TWO_SIDED, true, false);
    EXPECT_EQ(mesh->m_weldingType, k.welded ? TWO_SIDED : hkpWeldingUtility::WELDING_TYPE_NONE) << k.type;
    EXPECT_EQ(mesh->m_disableWelding, k.welded) << k.type;
    EXPECT_EQ(mesh->m_bigTriangles[0].m_weldingInfo, k.welded ? 0x3DEF : 0) << k.type;
    EXPECT_EQ(reports.m_lines, k.welded ? std::vector<std::string>{} : std::vector<std::string>{warning})
        << k.type;
    mesh->removeReference();
  }
}

// kT, its convex neighbour and a transform G (90 degrees about z, then a shift) between spaces.
hkTransform shiftedTurn() {
  hkTransform g;
  g.m_rotation.m_col0.set(0, 1, 0);
  g.m_rotation.m_col1.set(-1, 0, 0);
  g.m_rotation.m_col2.set(0, 0, 1);
  g.m_translation.set(5, -3, 2);
  return g;
}

Tri toLocal(const hkTransform& g, const Tri& t) {
  hkTransform inverse;
  inverse.setMulInverseMul(g, hkTransform::getIdentity());
  return {inverse.transformPosition(t.a), inverse.transformPosition(t.b), inverse.transformPosition(t.c)};
}

TEST(WeldMeshEdges, TargetsInTheirOwnSpace) {
  const hkTransform g = shiftedTurn();
  const Tri convex = hinge(1.5707963267948966);
  struct Case {
    const char* what;
    hkTransform meshTransform, targetTransform;
    Tri mesh, target;
    int targets;
    EdgeCodes expected;
  } cases[] = {
      {"target placed by a transform", hkTransform::getIdentity(), g, kT, toLocal(g, convex), 1,
       c(22, 30, 30)},
      {"mesh placed by a transform", g, hkTransform::getIdentity(), toLocal(g, kT), convex, 1, c(22, 30, 30)},
      {"both placed", g, g, toLocal(g, kT), toLocal(g, convex), 1, c(22, 30, 30)},
      {"the same target twice", g, g, toLocal(g, kT), toLocal(g, convex), 2, c(22, 30, 30)},
      {"no target", g, g, toLocal(g, kT), toLocal(g, convex), 0, c(30, 30, 30)},
  };
  for (const Case& k : cases) {
    hkpCompressedMeshShape* mesh = bigTriangleMesh({k.mesh});
    hkpCompressedMeshShape* other = bigTriangleMesh({k.target});
    BruteForceTree tree(other);
    hkArray<W::WeldTarget> targets;
    for (int i = 0; i < k.targets; ++i) targets.pushBack({k.targetTransform, &tree});
    W::weldMeshEdgesAgainstTargets(k.meshTransform, *mesh, TWO_SIDED, targets, false, false);
    EXPECT_EQ(bigTriangleCodes(*mesh)[0], k.expected) << k.what;
    EXPECT_EQ(other->m_bigTriangles[0].m_weldingInfo, 0) << k.what;
    mesh->removeReference();
    other->removeReference();
  }
}

// One chunk on the unit grid: a strip (v0 v1 v2 v3) and a listed triangle (v2 v3 v4) rising from the
// strip's top edge (a concave bend). The strip's second triangle decodes as (v3 v2 v1).
hkpCompressedMeshShape* chunkMesh() {
  hkpCompressedMeshShape* mesh = bigTriangleMesh({});
  hkpCompressedMeshShape::Chunk chunk;
  const hkUint16 vertices[] = {0, 0, 0, 1000, 0, 0, 0, 1000, 0, 1000, 1000, 0, 500, 1000, 1000};
  for (hkUint16 v : vertices) chunk.m_vertices.pushBack(v);
  const hkUint16 indices[] = {0, 1, 2, 3, 2, 3, 4};
  for (hkUint16 i : indices) chunk.m_indices.pushBack(i);
  chunk.m_stripLengths.pushBack(4);
  // Entries the pass must leave alone.
  for (int i = 0; i < 7; ++i) chunk.m_weldingInfo.pushBack(0x7777);
  mesh->m_chunks.pushBack(chunk);
  return mesh;
}

TEST(WeldMeshEdges, ChunkTrianglesInDecodedOrder) {
  hkpCompressedMeshShape* mesh = chunkMesh();
  BruteForceTree tree(mesh);
  W::weldMeshEdges(*mesh, tree, TWO_SIDED, false, false);
  const hkArray<hkUint16>& w = mesh->m_chunks[0].m_weldingInfo;
  const std::vector<hkUint16> expected = {
      info(c(30, 15, 30)), info(c(8, 15, 30)), 0x7777, 0x7777, info(c(8, 30, 30)), 0x7777, 0x7777};
  EXPECT_EQ(std::vector<hkUint16>(w.begin(), w.end()), expected);
  mesh->removeReference();
}

// A code that reaches every key for any box in its domain: a chain of splits that take both sides.
hkpMoppCode* catchAllCode(const std::vector<hkpShapeKey>& keys) {
  std::vector<hkUint8> bytes;
  for (size_t i = 0; i < keys.size(); ++i) {
    if (i + 1 < keys.size()) bytes.insert(bytes.end(), {0x10, 0xFF, 0x00, 5});  // HK_MOPP_SPLIT_X
    bytes.push_back(0x53);                                                      // HK_MOPP_TERM32
    for (int s = 24; s >= 0; s -= 8) bytes.push_back(hkUint8(keys[i] >> s));
  }
  hkpMoppCode::CodeInfo info;
  info.m_offset.set(-10, -10, -10, 262144.0f);  // a 64-unit domain
  return new hkpMoppCode(info, bytes.data(), int(bytes.size()), hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
}

TEST(WeldMeshEdges, ThroughAMoppTreeShape) {
  hkpCompressedMeshShape* mesh = chunkMesh();
  std::vector<hkpShapeKey> keys;
  for (hkpShapeKey k = mesh->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = mesh->getNextKey(k))
    keys.push_back(k);
  ASSERT_EQ(keys.size(), 3u);
  hkpMoppCode* code = catchAllCode(keys);
  auto* tree = new hkpMoppBvTreeShape(mesh, code);
  W::weldMeshEdges(*mesh, *tree, TWO_SIDED, false, false);
  tree->removeReference();
  code->removeReference();

  hkpCompressedMeshShape* reference = chunkMesh();
  BruteForceTree brute(reference);
  W::weldMeshEdges(*reference, brute, TWO_SIDED, false, false);
  const hkArray<hkUint16>& a = mesh->m_chunks[0].m_weldingInfo;
  const hkArray<hkUint16>& b = reference->m_chunks[0].m_weldingInfo;
  EXPECT_EQ(std::vector<hkUint16>(a.begin(), a.end()), std::vector<hkUint16>(b.begin(), b.end()));
  mesh->removeReference();
  reference->removeReference();
}

TEST(WeldMeshEdges, SimpleMeshShape) {
  auto* mesh = new hkpSimpleMeshShape();
  for (const hkVector4& v : {kT.a, kT.b, kT.c, hinge(-1.5707963267948966).c}) mesh->m_vertices.pushBack(v);
  mesh->m_triangles.pushBack({0, 1, 2, 0});
  mesh->m_triangles.pushBack({1, 0, 3, 0});
  BruteForceTree tree(mesh);
  W::weldMeshEdges(*mesh, tree, TWO_SIDED, true, false);
  EXPECT_EQ(splitInfo(mesh->m_triangles[0].m_weldingInfo), c(8, 15, 15));
  EXPECT_EQ(splitInfo(mesh->m_triangles[1].m_weldingInfo), c(8, 15, 15));
  EXPECT_EQ(mesh->m_weldingType, TWO_SIDED);
  mesh->removeReference();
}

}  // namespace

namespace {

// A bent strip of triangles with exact copies (same corners in the same order), turned and
// reversed copies and copies moved by less than the welding's match tolerance, shuffled.
std::vector<Tri> meshWithCopies(std::mt19937& rng) {
  std::vector<Tri> base;
  const int n = 3 + int(rng() % 6);
  auto at = [&](int i, int j) {
    return hkVector4(float(i), float(j), float((i * 7 + j * 3) % 5) * 0.1f, 0.0f);
  };
  for (int i = 0; i < n; ++i) {
    base.push_back({at(i, 0), at(i + 1, 0), at(i + 1, 1)});
    base.push_back({at(i, 0), at(i + 1, 1), at(i, 1)});
  }
  std::vector<Tri> tris = base;
  for (int k = int(rng() % 40); k > 0; --k) {
    Tri t = base[rng() % base.size()];
    const int roll = int(rng() % 10);
    if (roll == 0) t = {t.b, t.c, t.a};
    if (roll == 1) std::swap(t.b, t.c);
    if (roll == 2) t.a.x += 0.0004f;
    tris.push_back(t);
  }
  std::shuffle(tris.begin(), tris.end(), rng);
  return tris;
}

}  // namespace

// Two-sided welding answers an edge of a triangle decoded to the same corners as an earlier one
// without searching again, and asks once for all edges on one segment. The answer is the search's:
// the same triangles with each given its own w (which the welding never reads) are all welded
// apart, and every code agrees.
TEST(WeldMeshEdges, CopiesOfATriangleGetTheCodesOfTheirSearch) {
  std::mt19937 rng(31);
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const std::vector<Tri> tris = meshWithCopies(rng);
    std::vector<Tri> apart = tris;
    for (size_t i = 0; i < apart.size(); ++i)
      for (hkVector4* v : {&apart[i].a, &apart[i].b, &apart[i].c}) v->w = 1.0f + float(i) / 1024.0f;

    const bool weldOpenEdges = round % 2 == 0;
    int queries = 0;
    Codes codes[2];
    for (int k = 0; k < 2; ++k) {
      hkpCompressedMeshShape* mesh = bigTriangleMesh(k == 0 ? tris : apart);
      BruteForceTree tree(mesh);
      W::weldMeshEdges(*mesh, tree, TWO_SIDED, weldOpenEdges, false);
      codes[k] = bigTriangleCodes(*mesh);
      if (k == 0) queries = tree.m_queries;
      mesh->removeReference();
    }
    ASSERT_EQ(codes[0], codes[1]);
    // No more queries than segments (end points compared by their x, y, z bits, either way round).
    std::set<std::array<float, 6>> segments;
    for (const Tri& t : tris) {
      const hkVector4* v[3] = {&t.a, &t.b, &t.c};
      for (int f = 0; f < 3; ++f) {
        std::array<float, 6> p = {v[f]->x,           v[f]->y,           v[f]->z,
                                  v[(f + 1) % 3]->x, v[(f + 1) % 3]->y, v[(f + 1) % 3]->z};
        if (std::memcmp(&p[3], &p[0], 12) < 0) std::swap_ranges(p.begin(), p.begin() + 3, p.begin() + 3);
        segments.insert(p);
      }
    }
    EXPECT_LE(queries, int(segments.size()));
  }
}
