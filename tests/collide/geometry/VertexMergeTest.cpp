#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <vector>

#include "collide/geometry/RadixSort.h"
#include "collide/geometry/VertexMerge.h"

namespace {

struct P {
  float x, y, z;
};

hkArray<hkVector4> points(const std::vector<P>& ps, float w = 0.0f) {
  hkArray<hkVector4> out;
  for (const P& p : ps) out.pushBack(hkVector4(p.x, p.y, p.z, w));
  return out;
}

std::vector<int> toVector(const hkArray<int>& a) {
  return std::vector<int>(a.begin(), a.end());
}

// The distance test of the merge: float differences, squared sum rounded once.
bool withinTolerance(const hkVector4& a, const hkVector4& b, float tol) {
  const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
  const float d2 = float(double(dx) * dx + double(dy) * dy + double(dz) * dz);
  return d2 <= tol * tol;
}

bool sameBits(const hkVector4& a, const hkVector4& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

struct MergeCase {
  const char* name;
  std::vector<P> input;
  float tol;
  std::vector<int> remap;
  std::vector<P> merged;
};

TEST(VertexMerge, Examples) {
  const std::vector<MergeCase> cases = {
      {"at the tolerance", {{0, 0, 0}, {0.001f, 0, 0}}, 0.001f, {0, 0}, {{0, 0, 0}}},
      {"beyond the tolerance", {{0, 0, 0}, {0.0011f, 0, 0}}, 0.001f, {0, 1}, {{0, 0, 0}, {0.0011f, 0, 0}}},
      {"not transitive",
       {{0, 0, 0}, {0.0008f, 0, 0}, {0.0016f, 0, 0}},
       0.001f,
       {0, 0, 1},
       {{0, 0, 0}, {0.0016f, 0, 0}}},
      {"first survivor wins, no averaging",
       {{0.0009f, 0, 0}, {0.0001f, 0, 0}, {0.0005f, 0, 0}},
       0.001f,
       {0, 0, 0},
       {{0.0001f, 0, 0}}},
      {"only x bounds the window, y and z in the distance",
       {{0, 0, 0}, {0, 0.0009f, 0}, {0, -0.0009f, 0}, {0, 0, 0.002f}},
       0.001f,
       {0, 0, 0, 1},
       {{0, 0, 0}, {0, 0, 0.002f}}},
      {"equal x keeps input order",
       {{5, 3, 0}, {5, 1, 0}, {5, 2, 0}},
       0.001f,
       {0, 1, 2},
       {{5, 3, 0}, {5, 1, 0}, {5, 2, 0}}},
      {"descending x comes out ascending",
       {{3, 0, 0}, {1, 0, 0}, {-0.0f, 0, 0}, {-2, 0, 0}, {0.0f, 7, 0}},
       0.001f,
       {4, 3, 1, 0, 2},
       {{-2, 0, 0}, {-0.0f, 0, 0}, {0.0f, 7, 0}, {1, 0, 0}, {3, 0, 0}}},
      {"no vertices", {}, 0.001f, {}, {}},
  };
  for (const MergeCase& c : cases) {
    SCOPED_TRACE(c.name);
    hkArray<hkVector4> merged;
    hkArray<int> remap;
    computeVertexMergeRemap(points(c.input), merged, remap, c.tol);
    EXPECT_EQ(toVector(remap), c.remap);
    ASSERT_EQ(merged.getSize(), static_cast<int>(c.merged.size()));
    for (int i = 0; i < merged.getSize(); ++i) {
      EXPECT_TRUE(sameBits(merged[i], hkVector4(c.merged[i].x, c.merged[i].y, c.merged[i].z, 0))) << i;
    }
  }
}

TEST(VertexMerge, TrianglesRemappedAndCollapsedOnesDropped) {
  hkGeometry g;
  g.m_vertices = points({{0, 0, 0}, {1, 0, 0}, {0.0005f, 0, 0}, {0, 1, 0}, {2, 2, 2}}, 999.99994f);
  const int tris[][4] = {{0, 1, 3, 7}, {0, 2, 3, 8}, {1, 3, 4, 9}, {2, 0, 1, 10}, {4, 3, 2, 11}};
  for (const auto& t : tris) g.m_triangles.expandOne().set(t[0], t[1], t[2], t[3]);

  hkArray<int> vertexRemap, triangleRemap;
  vertexRemap.pushBack(42);  // stale entries are overwritten, not appended to
  mergeCloseVerticesWithRemap(g, 0.001f, vertexRemap, triangleRemap);

  // Sweep order: x = 0 (vertices 0, 2 merged, then 3), x = 1, x = 2.
  EXPECT_EQ(toVector(vertexRemap), (std::vector<int>{0, 2, 0, 1, 3}));
  EXPECT_EQ(toVector(triangleRemap), (std::vector<int>{0, -1, 1, -1, 2}));
  ASSERT_EQ(g.m_vertices.getSize(), 4);
  EXPECT_TRUE(sameBits(g.m_vertices[0], hkVector4(0, 0, 0, 999.99994f)));
  EXPECT_TRUE(sameBits(g.m_vertices[1], hkVector4(0, 1, 0, 999.99994f)));
  ASSERT_EQ(g.m_triangles.getSize(), 3);
  const int expected[][4] = {{0, 2, 1, 7}, {2, 1, 3, 9}, {3, 1, 0, 11}};
  for (int i = 0; i < 3; ++i) {
    const hkGeometry::Triangle& t = g.m_triangles[i];
    EXPECT_EQ(std::vector<int>({t.m_a, t.m_b, t.m_c, t.m_material}),
              std::vector<int>(expected[i], expected[i] + 4))
        << i;
  }

  hkGeometry empty;
  mergeCloseVertices(empty, 0.001f);
  EXPECT_EQ(empty.m_vertices.getSize(), 0);
  EXPECT_EQ(empty.m_triangles.getSize(), 0);
}

// Independent form of the rule: in sweep order (ascending key of x - tol/2, ties in input order), a
// vertex joins the first earlier survivor whose window reaches it and that lies within tolerance.
std::vector<int> referenceRemap(const std::vector<P>& ps, float tol) {
  const float half = tol * 0.5f;
  std::vector<int> order(ps.size());
  std::iota(order.begin(), order.end(), 0);
  auto minKey = [&](int i) { return floatSortKey(ps[i].x - half); };
  auto maxKey = [&](int i) { return floatSortKey(ps[i].x + half) + 1; };
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return minKey(a) < minKey(b); });
  std::vector<int> survivors, remap(ps.size(), -1);
  for (int j : order) {
    const hkVector4 vj(ps[j].x, ps[j].y, ps[j].z);
    for (size_t s = 0; s < survivors.size(); ++s) {
      const int k = survivors[s];
      if (minKey(j) <= maxKey(k) && withinTolerance(hkVector4(ps[k].x, ps[k].y, ps[k].z), vj, tol)) {
        remap[j] = static_cast<int>(s);
        break;
      }
    }
    if (remap[j] == -1) {
      remap[j] = static_cast<int>(survivors.size());
      survivors.push_back(j);
    }
  }
  return remap;
}

// Clusters a few tolerances wide around grid points on both sides of zero, so merges, chains and
// exact duplicates are common.
std::vector<P> clusters(std::mt19937& rng, int count, float tol) {
  std::uniform_int_distribution<int> cell(-3, 3);
  std::uniform_real_distribution<float> jitter(-1.5f * tol, 1.5f * tol);
  std::vector<P> ps;
  for (int i = 0; i < count; ++i) {
    if (i > 0 && rng() % 8 == 0) {
      ps.push_back(ps[rng() % i]);
    } else {
      ps.push_back({cell(rng) * 4 * tol + jitter(rng), cell(rng) * 2 * tol + jitter(rng), jitter(rng)});
    }
  }
  return ps;
}

// Walls: thousands of vertices on three x values (the windows then hold whole walls), with
// near twins, exact duplicates, and values that pass no distance test or sit at the extremes.
std::vector<P> walls(std::mt19937& rng, int count, float tol) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  std::vector<P> ps = {{nan, 0, 0},   {0, nan, 0},    {inf, 0, 0},   {0, -inf, 0},   {0, 0, inf},
                       {3e38f, 0, 0}, {-3e38f, 0, 0}, {0, 3e38f, 0}, {1e-45f, 0, 0}, {-0.0f, 0, 0}};
  std::uniform_int_distribution<int> wall(0, 2), row(0, 40);
  std::uniform_real_distribution<float> jitter(-0.7f * tol, 0.7f * tol);
  while (static_cast<int>(ps.size()) < count) {
    const size_t i = ps.size();
    if (rng() % 6 == 0) {
      const P twin = ps[rng() % i];
      ps.push_back(rng() % 2 ? twin : P{twin.x, twin.y + jitter(rng), twin.z + jitter(rng)});
    } else {
      ps.push_back({wall(rng) * 10.0f, row(rng) * 1.5f * tol + jitter(rng), row(rng) * 1.5f * tol});
    }
  }
  return ps;
}

TEST(VertexMerge, RandomSetsMatchTheRuleAndStayWithinTolerance) {
  struct Case {
    const char* name;
    std::vector<P> (*make)(std::mt19937&, int, float);
    std::vector<int> counts;
    std::vector<float> tolerances;
  };
  const Case cases[] = {
      {"clusters", clusters, {1, 2, 3, 5, 6, 7, 8, 301, 1500}, {0.001f, 0.01f}},
      {"walls", walls, {5000}, {0.001f, 0.0f, 0.25f}},
  };
  for (const Case& c : cases) {
    for (int count : c.counts) {
      for (float tol : c.tolerances) {
        SCOPED_TRACE(testing::Message() << c.name << ", " << count << " vertices, tolerance " << tol);
        std::mt19937 rng(count * 10 + static_cast<int>(tol * 1000));
        const std::vector<P> ps = c.make(rng, count, tol);

        hkArray<hkVector4> input = points(ps, 1.0f), merged;
        hkArray<int> remap;
        computeVertexMergeRemap(input, merged, remap, tol);
        ASSERT_EQ(toVector(remap), referenceRemap(ps, tol));

        // Survivors keep their exact position; every vertex lies within tolerance of its survivor.
        std::vector<int> survivorOf(merged.getSize(), -1);
        for (int i = 0; i < count; ++i) {
          const int m = remap[i];
          ASSERT_GE(m, 0);
          ASSERT_LT(m, merged.getSize());
          const bool self = sameBits(input[i], merged[m]);
          EXPECT_TRUE(self || withinTolerance(input[i], merged[m], tol)) << "vertex " << i;
          if (survivorOf[m] == -1 && self) survivorOf[m] = i;
        }
        for (int m = 0; m < merged.getSize(); ++m) {
          EXPECT_NE(survivorOf[m], -1) << "merged vertex " << m << " is no input vertex";
          if (m > 0) {
            EXPECT_LE(floatSortKey(merged[m - 1].x - tol * 0.5f), floatSortKey(merged[m].x - tol * 0.5f));
          }
        }
      }
    }
  }
}

}  // namespace
