// Two-sided welding of crowds (copies of triangles, many triangles over few vertices, many
// triangles on one edge) against a plain reference: every edge of every triangle asks the tree on
// its own and goes through every hit, as the welding is specified.
#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "OneBoxAtATimeTree.h"
#include "WeldingFixtures.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/welding/EdgeAngleAccumulator.h"
#include "collide/welding/WeldEdgeGroups.h"
#include "collide/welding/WeldTriangleCache.h"
#include "kit/hkpTriangleUtil.h"

using namespace welding_test;

namespace {

using W = hkpMeshWeldingUtility;
constexpr auto TWO_SIDED = hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;

// The welding's tolerances.
constexpr double kMatch = 0.001;
constexpr float kParallel = 0.0001f;
constexpr float kOnLine = 0.01f;
constexpr float kMinOverlap = 0.1f;

bool matches(const hkVector4& a, const hkVector4& b) {
  return std::fabs(double(a.x) - b.x) <= kMatch && std::fabs(double(a.y) - b.y) <= kMatch &&
         std::fabs(double(a.z) - b.z) <= kMatch;
}

bool isCorner(const hkVector4& p, const hkVector4* corners) {
  return matches(p, corners[0]) || matches(p, corners[1]) || matches(p, corners[2]);
}

float crossLength(const hkVector4& a, const hkVector4& b) {
  hkVector4 c;
  c.setCross(a, b);
  return c.length3();
}

float clamp01(float t) {
  return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// The welding info of every big triangle of the mesh (its key is its number; 0 for one without a
// key), one query per edge, every hit decoded and tested.
std::vector<hkUint16> referenceInfos(const hkpCompressedMeshShape& mesh, const hkpBvTreeShape& tree,
                                     bool weldOpenEdges) {
  const hkpShapeContainer& container = *mesh.getContainer();
  // The edge goes into the tree's space (here the same) as the welding takes it there.
  const hkTransform& toTree = hkTransform::getIdentity();
  std::vector<hkUint16> infos(size_t(mesh.m_bigTriangles.getSize()), 0);
  hkpShapeContainer::ShapeBuffer buffer, hitBuffer;
  for (hkpShapeKey key = container.getFirstKey(); key != HK_INVALID_SHAPE_KEY;
       key = container.getNextKey(key)) {
    const auto& t = *static_cast<const hkpTriangleShape*>(container.getChildShape(key, buffer));
    const hkVector4 n = toTree.rotateDirection(W::triangleNormal(t.m_vertexA, t.m_vertexB, t.m_vertexC));
    hkUint16 info = 0;
    for (int f = 0; f < 3; ++f) {
      if (isTriangleDegenerate(t.getVertex(f), t.getVertex((f + 1) % 3), t.getVertex((f + 2) % 3),
                               W::DEGENERATE_TOLERANCE))
        continue;
      const hkVector4 s = toTree.transformPosition(t.getVertex(f));
      const hkVector4 e = toTree.transformPosition(t.getVertex((f + 1) % 3));
      const hkVector4 o = toTree.transformPosition(t.getVertex((f + 2) % 3));
      EdgeAngleAccumulator accumulator;
      accumulator.m_defaultAngle = weldOpenEdges ? 0.0f : 3.1415927f;
      hkVector4 d, dir, u;
      d.setSub(e, s);
      dir = d;
      dir.normalize3();
      const float dd = d.dot3(d);
      u.setCross(dir, n);
      u.normalize3();
      hkAabb box;
      box.m_min.setMin(s, e);
      box.m_max.setMax(s, e);
      hkArray<hkpShapeKey> hits;
      tree.queryKeysInAabb(box, hits);
      for (const hkpShapeKey k : hits) {
        const hkpShape* shape = container.getChildShape(k, hitBuffer);
        if (shape == nullptr || shape->getType() != HK_SHAPE_TRIANGLE) continue;
        const auto& w = *static_cast<const hkpTriangleShape*>(shape);
        const hkVector4* c = w.getVertices();
        if (isTriangleDegenerate(c[0], c[1], c[2], W::DEGENERATE_TOLERANCE)) continue;
        const hkVector4 nW = W::triangleNormal(c[0], c[1], c[2]);
        if (matches(c[0], t.m_vertexA) && matches(c[1], t.m_vertexB) && matches(c[2], t.m_vertexC)) continue;
        if (isCorner(o, c) && (isCorner(e, c) || isCorner(s, c))) continue;
        if (std::fabs(dir.dot3(nW)) >= W::MAX_EDGE_OFF_PLANE) continue;
        const float angle = W::signedEdgeAngle(n, u, nW);
        bool added = false;
        for (int j = 0; j < 3; ++j) {
          const hkVector4& p = c[j];
          const hkVector4& q = c[(j + 1) % 3];
          if (!(crossLength(dir, W::edgeDirection(c, j)) < kParallel)) continue;
          hkVector4 ps, qs;
          ps.setSub(p, s);
          qs.setSub(q, s);
          if (!(crossLength(ps, dir) <= kOnLine && crossLength(qs, dir) <= kOnLine)) continue;
          const float t0 = clamp01(float(double(ps.dot3(d)) / double(dd)));
          const float t1 = clamp01(float(double(qs.dot3(d)) / double(dd)));
          if (!(std::fabs(double(t1) - double(t0)) > double(kMinOverlap))) continue;
          accumulator.addEdgeAngleInterval(std::min(t0, t1), std::max(t0, t1), angle);
          added = true;
        }
        float t0, t1;
        if (!added && W::clipEdgeToTrianglePrism(s, e, w, W::PRISM_MARGIN, t0, t1))
          accumulator.addEdgeAngleInterval(t0, t1, angle);
      }
      info = W::setEdgeCode(info, f, W::edgeAngleCode(accumulator.resolveEdgeAngle()));
    }
    infos[size_t(key)] = info;
  }
  return infos;
}

// A tree that answers the keys of the triangles whose box overlaps the query box, in key order;
// a box with a NaN overlaps nothing.
class OverlapTree : public OneBoxAtATimeTree {
 public:
  explicit OverlapTree(const hkpShapeCollection* mesh) : m_mesh(mesh) {}
  void queryKeysInAabb(const hkAabb& box, hkArray<hkpShapeKey>& keys) const override {
    const hkpShapeContainer* c = m_mesh->getContainer();
    hkpShapeContainer::ShapeBuffer buffer;
    for (hkpShapeKey k = c->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = c->getNextKey(k)) {
      const auto* t = static_cast<const hkpTriangleShape*>(c->getChildShape(k, buffer));
      bool overlaps = true;
      for (int i = 0; i < 3; ++i) {
        const float lo = std::min({t->m_vertexA(i), t->m_vertexB(i), t->m_vertexC(i)});
        const float hi = std::max({t->m_vertexA(i), t->m_vertexB(i), t->m_vertexC(i)});
        overlaps = overlaps && box.m_min(i) <= hi && lo <= box.m_max(i);
      }
      if (overlaps) keys.pushBack(k);
    }
  }
  const hkpShapeContainer* getContainer() const override { return m_mesh->getContainer(); }
  void getAabb(const hkTransform& t, float tolerance, hkAabb& out) const override {
    m_mesh->getAabb(t, tolerance, out);
  }

 private:
  const hkpShapeCollection* m_mesh;
};

std::vector<hkUint16> storedInfos(const hkpCompressedMeshShape& mesh) {
  std::vector<hkUint16> out;
  for (const auto& t : mesh.m_bigTriangles) out.push_back(t.m_weldingInfo);
  return out;
}

// A crowd of a few kinds together, small enough for the reference: copies of triangles (turned,
// reversed, moved by less than the match tolerance, or with a zero of the other sign), triangles
// over a handful of shared points, a book of pages on one edge, fans, slivers and specks.
std::vector<Tri> crowd(std::mt19937& rng, int& pages, bool& hasNaN) {
  auto coordinate = [&](float scale) { return scale * float(int(rng() % 2001) - 1000) / 1000.0f; };
  std::vector<hkVector4> points;
  const int numPoints = 4 + int(rng() % 10);
  const float extent = rng() % 3 == 0 ? 0.3f : 4.0f;
  for (int i = 0; i < numPoints; ++i)
    points.push_back(
        hkVector4(coordinate(extent), coordinate(extent), rng() % 3 ? coordinate(extent) : 0.0f));
  auto point = [&]() { return points[rng() % points.size()]; };

  std::vector<Tri> tris;
  for (int k = int(rng() % 60); k > 0; --k) tris.push_back({point(), point(), point()});
  pages = 0;
  hasNaN = false;
  if (rng() % 2) {
    // A book: pages around the edge from the first point to the second.
    pages = rng() % 6 == 0 ? 260 + int(rng() % 70) : 20 + int(rng() % 60);
    for (int k = 0; k < pages; ++k) {
      const double a = 6.283185307179586 * (rng() % 1000) / 1000.0;
      hkVector4 far = points[0];
      far.add(hkVector4(float(std::cos(a)), float(std::sin(a)), 0.5f));
      tris.push_back(k % 2 ? Tri{points[0], points[1], far} : Tri{points[1], points[0], far});
    }
  }
  const size_t originals = tris.size();
  for (int k = int(rng() % 200); k > 0 && originals > 0; --k) {
    Tri t = tris[rng() % originals];
    switch (rng() % 8) {
      case 0:
        t = {t.b, t.c, t.a};
        break;
      case 1:
        std::swap(t.b, t.c);
        break;
      case 2:
        t.a.x += 0.0004f;
        break;
      case 3:
        if (t.a.x == 0.0f) t.a.x = -t.a.x;
        if (t.b.z == 0.0f) t.b.z = -0.0f;
        break;
      default:
        break;
    }
    tris.push_back(t);
  }
  if (rng() % 8 == 0) {
    // An edge with a NaN end, from both sides: its two boxes differ.
    hkVector4 bad = point();
    bad.y = std::numeric_limits<float>::quiet_NaN();
    const hkVector4 p = point(), q = point();
    tris.push_back({p, bad, q});
    tris.push_back({bad, p, point()});
    hasNaN = true;
  }
  if (rng() % 4 == 0) {
    const hkVector4 p = point();
    tris.push_back({p, p, point()});  // no area
    hkVector4 q = p;
    q.y += 1e-4f;
    tris.push_back({p, q, point()});  // a sliver
  }
  std::shuffle(tris.begin(), tris.end(), rng);
  return tris;
}

TEST(WeldTwoSided, CrowdsGetTheCodesOfThePlainSearch) {
  std::mt19937 rng(2025);
  int sifted = 0, books = 0, throughMopp = 0, nans = 0;
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    int pages = 0;
    bool hasNaN = false;
    const std::vector<Tri> tris = crowd(rng, pages, hasNaN);
    const bool weldOpenEdges = rng() % 2 == 0;
    hkpCompressedMeshShape* mesh = bigTriangleMesh(tris);
    // Through a MOPP tree (batch queries in one walk; none over a NaN, or when some node finds no
    // cut), a stand-in that answers every key and one that answers by box (batch queries one box
    // after the other).
    MoppBuildSettings settings;
    settings.m_chunkSubdivision = true;
    const KitRef<hkpMoppCode> code = hasNaN ? KitRef<hkpMoppCode>() : buildMoppCode(mesh, settings).code;
    hkpMoppBvTreeShape* mopp = code ? new hkpMoppBvTreeShape(mesh, code.get()) : nullptr;
    BruteForceTree brute(mesh);
    OverlapTree overlap(mesh);
    nans += hasNaN;
    for (const hkpBvTreeShape* tree :
         {static_cast<const hkpBvTreeShape*>(mopp), static_cast<const hkpBvTreeShape*>(&brute),
          static_cast<const hkpBvTreeShape*>(&overlap)}) {
      if (tree == nullptr) continue;
      const std::vector<hkUint16> expected = referenceInfos(*mesh, *tree, weldOpenEdges);
      W::weldMeshEdges(*mesh, *tree, TWO_SIDED, weldOpenEdges, false);
      ASSERT_EQ(storedInfos(*mesh), expected);
    }
    sifted += tris.size() > 64;
    books += pages > 256;
    throughMopp += mopp != nullptr;
    if (mopp) mopp->removeReference();
    mesh->removeReference();
  }
  // The rounds reach answers that are sifted and groups that weld on several threads.
  EXPECT_GT(sifted, 60);
  EXPECT_GT(books, 4);
  EXPECT_GT(throughMopp, 90);
  EXPECT_GT(nans, 5);
}

// Two diagonals of one box ask with the same box. When their hashes also meet they share a group,
// whose answer, sifted for the first, must not serve the second.
TEST(WeldTwoSided, AnotherSegmentWithTheGroupsBoxAsksOnItsOwn) {
  hkVector4 p1, q1, p2, q2;
  bool found = false;
  for (int k = 0; k < 400000 && !found; ++k) {
    const hkVector4 lo(1.0f + 0.001f * float(k % 1000), 2.0f + 0.001f * float(k / 1000), 3.0f);
    const hkVector4 hi(lo.x + 1.0f, lo.y + 1.0f, lo.z + 1.0f);
    const hkVector4 from[4] = {lo, hkVector4(hi.x, lo.y, lo.z), hkVector4(lo.x, hi.y, lo.z),
                               hkVector4(hi.x, hi.y, lo.z)};
    const hkVector4 to[4] = {hi, hkVector4(lo.x, hi.y, hi.z), hkVector4(hi.x, lo.y, hi.z),
                             hkVector4(lo.x, lo.y, hi.z)};
    for (int a = 0; a < 4 && !found; ++a)
      for (int b = a + 1; b < 4 && !found; ++b)
        if (WeldEdgeGroups::segmentHash(from[a], to[a]) == WeldEdgeGroups::segmentHash(from[b], to[b])) {
          p1 = from[a], q1 = to[a], p2 = from[b], q2 = to[b];
          found = true;
        }
  }
  ASSERT_TRUE(found);
  // The first diagonal's triangle comes first and leads the group. The second has a neighbour
  // across it; both stand across the first diagonal's direction, so its sifted answer leaves them
  // out. Small triangles inside the box make the answer long enough to be sifted.
  hkVector4 apex2 = q2, apex3 = p2;
  apex2.add(hkVector4(0, 0, 4));
  apex3.add(hkVector4(1, 1, -3));  // a bend along the second diagonal
  std::vector<Tri> tris = {{p1, q1, hkVector4(p1.x, q1.y, p1.z)}, {p2, q2, apex2}, {q2, p2, apex3}};
  std::mt19937 rng(9);
  auto inside = [&](float lo) { return lo + 0.2f + 0.6f * float(rng() % 1000) / 1000.0f; };
  const hkVector4 lo(std::min(p1.x, q1.x), std::min(p1.y, q1.y), std::min(p1.z, q1.z));
  for (int k = 0; k < 80; ++k) {
    const hkVector4 a(inside(lo.x), inside(lo.y), inside(lo.z));
    tris.push_back({a, hkVector4(a.x + 0.15f, a.y, a.z), hkVector4(a.x, a.y + 0.1f, a.z + 0.12f)});
  }
  hkpCompressedMeshShape* mesh = bigTriangleMesh(tris);
  {
    const WeldTriangleCache cache(*mesh->getContainer());
    const WeldEdgeGroups groups(cache);
    int group = -1, groupOfFirst = -1, groupOfSecond = -1;
    for (int k = 0; k < groups.getNumEdges(); ++k) {
      group += groups.startsGroup(k);
      if (groups.getEdge(k) == 0) groupOfFirst = group;
      if (groups.getEdge(k) == 3) groupOfSecond = group;
    }
    ASSERT_EQ(groupOfFirst, groupOfSecond);
  }
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  const KitRef<hkpMoppCode> code = buildMoppCode(mesh, settings).code;
  ASSERT_TRUE(code);
  auto* mopp = new hkpMoppBvTreeShape(mesh, code.get());
  OverlapTree overlap(mesh);
  for (const hkpBvTreeShape* tree :
       {static_cast<const hkpBvTreeShape*>(mopp), static_cast<const hkpBvTreeShape*>(&overlap)}) {
    const std::vector<hkUint16> expected = referenceInfos(*mesh, *tree, false);
    W::weldMeshEdges(*mesh, *tree, TWO_SIDED, false, false);
    EXPECT_EQ(storedInfos(*mesh), expected);
    EXPECT_NE(expected[1] & 31, 15);  // the bend, not a flat or an open edge
    EXPECT_NE(expected[1] & 31, 30);
  }
  mopp->removeReference();
  mesh->removeReference();
}

// The same on one thread and on several: the groups and the codes do not depend on the count.
TEST(WeldTwoSided, CodesAndGroupsDoNotDependOnTheThreads) {
  std::mt19937 rng(77);
  for (int round = 0; round < 10; ++round) {
    int pages = 0;
    bool hasNaN = false;
    const std::vector<Tri> tris = crowd(rng, pages, hasNaN);
    std::vector<hkUint16> infos[2];
    std::vector<int> edges[2];
    for (int k = 0; k < 2; ++k) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, k == 0 ? 1 : 4);
      hkpCompressedMeshShape* mesh = bigTriangleMesh(tris);
      BruteForceTree tree(mesh);
      W::weldMeshEdges(*mesh, tree, TWO_SIDED, true, false);
      infos[k] = storedInfos(*mesh);
      const WeldTriangleCache cache(*mesh->getContainer());
      const WeldEdgeGroups groups(cache);
      for (int e = 0; e < groups.getNumEdges(); ++e)
        edges[k].push_back(groups.startsGroup(e) ? -1 - groups.getEdge(e) : groups.getEdge(e));
      mesh->removeReference();
    }
    EXPECT_EQ(infos[0], infos[1]);
    EXPECT_EQ(edges[0], edges[1]);
  }
}

// Every edge is in exactly one group, and the edges on one segment (either way round) share it.
TEST(WeldEdgeGroups, EdgesOfOneSegmentShareAGroup) {
  const hkVector4 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0), d(1, 1, 0), e(0.5f, 0.5f, 1);
  std::vector<Tri> tris = {{a, b, c}, {b, a, e}, {a, b, c}, {c, b, d}, {b, c, e}, {a, b, d}};
  hkpCompressedMeshShape* mesh = bigTriangleMesh(tris);
  const WeldTriangleCache cache(*mesh->getContainer());
  const WeldEdgeGroups groups(cache);
  ASSERT_EQ(groups.getNumEdges(), 18);
  std::vector<int> groupOf(18, -1);
  int group = -1;
  for (int k = 0; k < groups.getNumEdges(); ++k) {
    group += groups.startsGroup(k);
    ASSERT_EQ(groupOf[size_t(groups.getEdge(k))], -1);
    groupOf[size_t(groups.getEdge(k))] = group;
  }
  // a-b: edge 0 of triangles 0, 1 (reversed), 2 and 5.
  for (const int edge : {3, 6, 15}) EXPECT_EQ(groupOf[size_t(edge)], groupOf[0]);
  // b-c: edge 1 of triangles 0 and 2, edge 0 of 3 and 4.
  for (const int edge : {7, 9, 12}) EXPECT_EQ(groupOf[size_t(edge)], groupOf[1]);
  EXPECT_NE(groupOf[0], groupOf[1]);
  EXPECT_NE(groupOf[2], groupOf[0]);  // c-a
  mesh->removeReference();
}

}  // namespace
