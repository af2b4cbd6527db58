#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "BuilderTestSupport.h"
#include "GeneratedMeshes.h"
#include "TJunctionReference.h"
#include "collide/compressed_mesh/TJunctionClassification.h"
#include "collide/compressed_mesh/TJunctionFinder.h"
#include "collide/compressed_mesh/TJunctionPositionHits.h"

using namespace builder_test;

namespace {

constexpr float kTol = 1e-4f;
constexpr float kWeld = 1e-3f;

// A strip of two triangles along x (edge y = 0 from x 0 to 2) and a triangle above whose corner
// (1, 0, 0) touches the middle of that edge.
struct Fixture {
  hkGeometry g;
  Fixture() {
    g = makeGeometry({hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(1, -1, 0), hkVector4(1, 0, 0),
                      hkVector4(0, 1, 0), hkVector4(2, 1, 0)},
                     {{0, 2, 1, 0}, {0, 3, 4, 0}, {3, 1, 5, 0}, {3, 5, 4, 0}});
  }
};

std::vector<std::pair<int, int>> vertexTrianglePairs(const hkArray<TJunctionRecord>& records, int from = 0) {
  std::vector<std::pair<int, int>> out;
  for (int i = from; i < records.getSize(); ++i)
    out.push_back({records[i].m_vertexIndex, records[i].m_triangleIndex});
  std::sort(out.begin(), out.end());
  return out;
}

TEST(TJunctionFinder, VertexOnAnotherTrianglesEdgeGivesOneRecord) {
  Fixture f;
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  findTJunctions(f.g, records, coincident, kTol, kWeld);
  ASSERT_EQ(records.getSize(), 1);
  const TJunctionRecord& r = records[0];
  EXPECT_EQ(r.m_vertexIndex, 3);
  EXPECT_EQ(r.m_triangleIndex, 0);
  EXPECT_EQ(r.m_kind, TJunctionRecord::KIND_EDGE_CA);  // triangle (0, 2, 1): edge C-A runs from 1 to 0
  EXPECT_TRUE(r.m_position.equals4(f.g.m_vertices[3]));
  EXPECT_TRUE(r.m_cornerA.equals4(f.g.m_vertices[0]));
  EXPECT_TRUE(r.m_cornerB.equals4(f.g.m_vertices[2]));
  EXPECT_TRUE(r.m_cornerC.equals4(f.g.m_vertices[1]));
  // Vertices 0 and 1 are corners of the lower triangle and of upper ones: each such pair is
  // skipped as shared, never counted as coincident.
  EXPECT_EQ(coincident.getSize(), 0);
}

TEST(TJunctionFinder, EdgeSharedByTwoTrianglesGivesOneRecordPerTriangle) {
  Fixture f;
  // A second triangle below, sharing the edge 0-1 with triangle 0.
  f.g.m_vertices.pushBack(hkVector4(1, -2, 0));
  f.g.m_triangles.expandOne().set(0, 6, 2, 0);
  f.g.m_triangles.expandOne().set(2, 6, 1, 0);
  // Vertex 3 now lies on edge 0-1 of triangle 0 only (the lower triangles use 0-2, 2-1 and 0-6).
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  findTJunctions(f.g, records, coincident, kTol, kWeld);
  EXPECT_EQ(vertexTrianglePairs(records), (std::vector<std::pair<int, int>>{{3, 0}}));

  // Two triangles on either side of one edge 0-1, and a vertex on its middle.
  hkGeometry g =
      makeGeometry({hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(1, -1, 0), hkVector4(1, 0, 1),
                    hkVector4(1, 0, 0), hkVector4(1, 0.5f, 2), hkVector4(1.5f, 0.5f, 2)},
                   {{0, 1, 2, 0}, {1, 0, 3, 0}, {4, 5, 6, 0}});
  records.clear();
  findTJunctions(g, records, coincident, kTol, kWeld);
  EXPECT_EQ(vertexTrianglePairs(records), (std::vector<std::pair<int, int>>{{4, 0}, {4, 1}}));
}

TEST(TJunctionFinder, VertexNearACornerIsCoincidentNotAJunction) {
  // Vertex 3 lies 0.0005 from corner 0 of both triangles 0 and 1, and on no edge of them.
  hkGeometry g =
      makeGeometry({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(-1, 0, 0),
                    hkVector4(0.0003f, 0.0004f, 0), hkVector4(0.5f, 0.5f, 3), hkVector4(0.5f, 0, 3)},
                   {{0, 1, 2, 0}, {0, 2, 3, 0}, {4, 5, 6, 0}});
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  findTJunctions(g, records, coincident, kTol, kWeld);
  EXPECT_EQ(records.getSize(), 0);
  // Vertex 0 is near vertex 4's triangle and vice versa: each enters the list once.
  ASSERT_EQ(coincident.getSize(), 2);
  EXPECT_TRUE(coincident[0].equals4(g.m_vertices[0]));
  EXPECT_TRUE(coincident[1].equals4(g.m_vertices[4]));
}

TEST(TJunctionFinder, ExistingTriangleToTheEdgeSuppressesTheRecord) {
  // Vertex 3 lies on edge B-C (1-2) of triangle 0 (4e-3 off the line, which the length test still
  // takes for on the edge), and triangle 1 is made of exactly 3, 2 and 1.
  hkGeometry g = makeGeometry({hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(0, 2, 0),
                               hkVector4(1.003f, 1.003f, 0), hkVector4(3, 3, 0)},
                              {{0, 1, 2, 0}, {3, 2, 1, 0}, {1, 4, 3, 0}});
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  findTJunctions(g, records, coincident, kTol, kWeld);
  EXPECT_EQ(records.getSize(), 0);
  // Without that triangle the junction is found.
  g.m_triangles.removeAtAndCopy(1);
  findTJunctions(g, records, coincident, kTol, kWeld);
  ASSERT_EQ(records.getSize(), 1);
  EXPECT_EQ(records[0].m_kind, TJunctionRecord::KIND_EDGE_BC);
  EXPECT_EQ(records[0].m_vertexIndex, 3);
}

TEST(TJunctionFinder, VertexOnFaceWithinToleranceOnly) {
  hkGeometry g =
      makeGeometry({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0),
                    hkVector4(0.25f, 0.25f, 0.00005f), hkVector4(0.25f, 0.25f, 1), hkVector4(0.3f, 0.25f, 1)},
                   {{0, 1, 2, 0}, {3, 4, 5, 0}});
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  findTJunctions(g, records, coincident, kTol, kWeld);
  ASSERT_EQ(records.getSize(), 1);
  EXPECT_EQ(records[0].m_kind, TJunctionRecord::KIND_FACE);
  EXPECT_EQ(records[0].m_triangleIndex, 0);

  g.m_vertices[3].z = 0.0002f;
  records.clear();
  findTJunctions(g, records, coincident, kTol, kWeld);
  EXPECT_EQ(records.getSize(), 0);
}

KitRef<hkpBvTreeShape> countingTreeBuilder(const hkpSimpleMeshShape& mesh);
int g_treeBuilds = 0;
KitRef<hkpBvTreeShape> countingTreeBuilder(const hkpSimpleMeshShape& mesh) {
  ++g_treeBuilds;
  return buildTJunctionMoppTree(mesh);
}
KitRef<hkpBvTreeShape> noTree(const hkpSimpleMeshShape&) {
  return KitRef<hkpBvTreeShape>();
}

TEST(TJunctionFinder, NothingToSearchOrNoTreeFindsNothing) {
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  // Only degenerate triangles (two equal corners, three collinear corners), and none at all:
  // no tree is even built.
  hkGeometry degenerate =
      makeGeometry({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0), hkVector4(1, 0, 0)},
                   {{0, 1, 1, 0}, {0, 1, 2, 0}});
  hkGeometry empty;
  g_treeBuilds = 0;
  findTJunctions(degenerate, records, coincident, kTol, kWeld, countingTreeBuilder);
  findTJunctions(empty, records, coincident, kTol, kWeld, countingTreeBuilder);
  EXPECT_EQ(g_treeBuilds, 0);
  EXPECT_EQ(records.getSize(), 0);
  EXPECT_EQ(coincident.getSize(), 0);

  // A tree that cannot be built leaves nothing to query.
  Fixture f;
  findTJunctions(f.g, records, coincident, kTol, kWeld, noTree);
  EXPECT_EQ(records.getSize(), 0);
  EXPECT_EQ(coincident.getSize(), 0);
}

TEST(TJunctionFinder, RecordsOfSuccessiveGeometriesAccumulate) {
  Fixture f;
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  findTJunctions(f.g, records, coincident, kTol, kWeld);
  const int afterFirst = records.getSize();
  const int coincidentAfterFirst = coincident.getSize();
  findTJunctions(f.g, records, coincident, kTol, kWeld);
  EXPECT_EQ(records.getSize(), 2 * afterFirst);
  EXPECT_EQ(coincident.getSize(), 2 * coincidentAfterFirst);
  std::vector<std::pair<int, int>> first;
  for (int i = 0; i < afterFirst; ++i)
    first.push_back({records[i].m_vertexIndex, records[i].m_triangleIndex});
  std::sort(first.begin(), first.end());
  EXPECT_EQ(vertexTrianglePairs(records, afterFirst), first);
}

TEST(TJunctionFinder, FarAndInfiniteUnusedVerticesAreQueriedSafely) {
  Fixture f;
  const float inf = std::numeric_limits<float>::infinity();
  f.g.m_vertices.pushBack(hkVector4(1e30f, -1e30f, 1e30f));
  f.g.m_vertices.pushBack(hkVector4(inf, -inf, 0));
  f.g.m_vertices.pushBack(hkVector4(std::nanf(""), 0, 0));
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  findTJunctions(f.g, records, coincident, kTol, kWeld);
  EXPECT_EQ(vertexTrianglePairs(records), (std::vector<std::pair<int, int>>{{3, 0}}));
}

TEST(TJunctionFinder, MoppTreeFindsWhatAnExhaustiveGridFinds) {
  // Both trees hand over at least every nearby triangle, and the tests after the query decide,
  // so the records agree (a MOPP query may report a triangle twice, giving a repeated record).
  hkGeometry g;
  generated_meshes::tJunctionBox(g, 5, 12.0);
  generated_meshes::randomSoup(g, 3000, 3, 30);
  typedef std::vector<std::vector<int>> Found;
  auto found = [&](TJunctionTreeBuilder tree, hkArray<hkVector4>& coincident) {
    hkArray<TJunctionRecord> records;
    findTJunctions(g, records, coincident, kTol, kWeld, tree);
    Found out;
    for (const TJunctionRecord& r : records) out.push_back({r.m_vertexIndex, r.m_triangleIndex, r.m_kind});
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  hkArray<hkVector4> moppCoincident, gridCoincident;
  const Found mopp = found(buildTJunctionMoppTree, moppCoincident);
  const Found grid = found(buildGridTree, gridCoincident);
  EXPECT_GT(mopp.size(), 100u);
  EXPECT_EQ(mopp, grid);
  EXPECT_EQ(moppCoincident.getSize(), gridCoincident.getSize());
}

// The vertices are searched in blocks on several threads: the records and the coincident
// vertices come in vertex order, the same on any number of threads.
TEST(TJunctionFinder, RecordsComeInVertexOrderOnAnyNumberOfThreads) {
  hkGeometry g;
  generated_meshes::tJunctionBox(g, 12, 20.0);
  generated_meshes::randomSoup(g, 4000, 8, 30);
  std::vector<std::vector<float>> reference;
  for (const int threads : {1, 2, int(tbb::info::default_concurrency())}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    hkArray<TJunctionRecord> records;
    hkArray<hkVector4> coincident;
    findTJunctions(g, records, coincident, kTol, kWeld);
    std::vector<std::vector<float>> found;
    for (int i = 0; i < records.getSize(); ++i) {
      const TJunctionRecord& r = records[i];
      if (i > 0) {
        EXPECT_LE(records[i - 1].m_vertexIndex, r.m_vertexIndex);
      }
      found.push_back({float(r.m_vertexIndex), float(r.m_triangleIndex), float(r.m_kind), r.m_cornerC.z});
    }
    for (const hkVector4& v : coincident) found.push_back({v.x, v.y, v.z, v.w});
    if (reference.empty()) {
      reference = found;
      EXPECT_GT(records.getSize(), 200);
    } else {
      EXPECT_TRUE(found == reference) << threads << " threads";
    }
  }
}

TEST(TJunctionFinder, GeometryWithoutCodeIsNotSearched) {
  // A coordinate that is not finite leaves the MOPP build without code: nothing to query.
  Fixture f;
  f.g.m_vertices[5].x = std::numeric_limits<float>::infinity();
  const KitRef<hkpSimpleMeshShape> mesh = wrapGeometryInSimpleMesh(f.g);
  EXPECT_FALSE(buildTJunctionMoppTree(*mesh));
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
  findTJunctions(f.g, records, coincident, kTol, kWeld);
  EXPECT_EQ(records.getSize(), 0);
  EXPECT_EQ(coincident.getSize(), 0);
}

TEST(TJunctionFinder, SimpleMeshCopyKeepsVerticesAndSkipsDegenerateTriangles) {
  hkGeometry g = makeGeometry(
      {hkVector4(0, 0, 0, 1), hkVector4(1, 0, 0, 2), hkVector4(0, 1, 0, 3), hkVector4(2, 0, 0, 4)},
      {{0, 1, 3, 5}, {0, 1, 2, 6}});
  const KitRef<hkpSimpleMeshShape> mesh = wrapGeometryInSimpleMesh(g);
  EXPECT_EQ(mesh->m_radius, 0.05f);
  ASSERT_EQ(mesh->m_vertices.getSize(), 4);
  EXPECT_TRUE(mesh->m_vertices[3].equals4(g.m_vertices[3]));
  EXPECT_EQ(mesh->m_triangles.getSize(), 2);
  EXPECT_EQ(mesh->getFirstKey(), 1u);  // triangle 0 is collinear
  EXPECT_EQ(mesh->getNextKey(1), HK_INVALID_SHAPE_KEY);
}

}  // namespace

namespace {

// Lattice geometries full of repeated positions: triangles copied with shared or own vertices,
// vertices on edge midpoints and faces, near-coincident vertices and dense clusters whose queries
// return far more hits than the scan limit of the joining-triangle search.
hkGeometry repeatedPositionGeometry(std::mt19937& rng) {
  std::vector<hkVector4> points;
  const int side = 2 + int(rng() % 3);
  for (int x = 0; x <= side; ++x)
    for (int y = 0; y <= side; ++y) points.push_back(hkVector4(0.5f * x, 0.5f * y, float(rng() % 2) * 0.25f, 1.0f));
  // Midpoints, some lifted off their edge by less than its on-edge test notices, so that a
  // triangle can join them to the edge without being degenerate.
  std::vector<std::array<int, 3>> joins;
  for (int k = int(rng() % 8); k > 0; --k) {
    const int a = int(rng() % points.size()), b = int(rng() % points.size());
    const hkVector4& pa = points[size_t(a)];
    const hkVector4& pb = points[size_t(b)];
    const float lift = rng() % 2 ? 0.002f : 0.0f;
    points.push_back(hkVector4(0.5f * (pa.x + pb.x), 0.5f * (pa.y + pb.y), 0.5f * (pa.z + pb.z) + lift, 1.0f));
    if (lift != 0.0f) joins.push_back({int(points.size()) - 1, a, b});
  }
  for (int k = int(rng() % 3); k > 0; --k) {
    hkVector4 p = points[rng() % points.size()];
    p.x += 0.0004f;
    points.push_back(p);
  }
  hkGeometry g;
  const int triangles = 5 + int(rng() % 120);
  const int copies = 1 + int(rng() % 4);
  for (int t = 0; t < triangles; ++t) {
    const int corners[3] = {int(rng() % points.size()), int(rng() % points.size()), int(rng() % points.size())};
    for (int c = 0; c < copies; ++c) {
      hkGeometry::Triangle& tri = g.m_triangles.expandOne();
      int v[3];
      for (int k = 0; k < 3; ++k) {
        // Shared vertex lines for some copies, own lines at the same positions for others.
        if (c == 0 || rng() % 2) {
          v[k] = corners[k];
        } else {
          v[k] = int(points.size());
          points.push_back(points[size_t(corners[k])]);
        }
      }
      if (rng() % 2) std::swap(v[1], v[2]);
      tri.set(v[0], v[1], v[2], 0);
    }
  }
  // The joined midpoint's edge, used by other triangles too.
  for (const std::array<int, 3>& j : joins) {
    g.m_triangles.expandOne().set(j[0], j[1], j[2], 0);
    g.m_triangles.expandOne().set(j[1], j[2], int(rng() % points.size()), 0);
    g.m_triangles.expandOne().set(j[2], j[1], int(rng() % points.size()), 0);
  }
  for (const hkVector4& p : points) g.m_vertices.pushBack(p);
  return g;
}

}  // namespace

TEST(TJunctionFinder, RepeatedPositionsFindWhatTheLiteralScanFinds) {
  std::mt19937 rng(2024);
  int sawRecords = 0, sawCoincident = 0, sawJoined = 0;
  for (int round = 0; round < 150; ++round) {
    SCOPED_TRACE(round);
    const hkGeometry g = repeatedPositionGeometry(rng);
    const KitRef<hkpSimpleMeshShape> mesh = wrapGeometryInSimpleMesh(g);
    const KitRef<hkpBvTreeShape> tree = buildTJunctionMoppTree(*mesh);
    ASSERT_TRUE(tree);
    hkArray<TJunctionRecord> records, expected;
    hkArray<hkVector4> coincident, expectedCoincident;
    records.pushBack(TJunctionRecord());  // earlier records stay in front
    expected.pushBack(TJunctionRecord());
    scanTJunctionVertices(*mesh, *tree, records, coincident, kTol, kWeld);
    sawJoined += tjunction_test::referenceScan(*mesh, *tree, kTol, kWeld, expected, expectedCoincident)
                     .joinedAmongMany > 0;

    ASSERT_EQ(tjunction_test::firstDifference(records, expected), -1);
    ASSERT_EQ(tjunction_test::firstDifference(coincident, expectedCoincident), -1);
    sawRecords += records.getSize() > 1;
    sawCoincident += coincident.getSize() > 0;
  }
  // The rounds cover records and coincident vertices alike.
  EXPECT_GT(sawRecords, 50);
  EXPECT_GT(sawCoincident, 50);
  EXPECT_GT(sawJoined, 20);
}
