#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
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
      // Summed in float the squared distance would round to 1e-6 and merge.
      {"squared distance summed in double, rounded once",
       {{1.1f, -2.3f, 0.7f}, {1.10017884f, -2.29916549f, 0.700521231f}},
       0.001f,
       {0, 1},
       {{1.1f, -2.3f, 0.7f}, {1.10017884f, -2.29916549f, 0.700521231f}}},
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

// Key of a float whose unsigned order is the float order.
uint32_t sortKey(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return (b ^ ((b & 0x80000000u) ? 0xFFFFFFFFu : 0x80000001u)) >> 1;
}

// The sweep step by step: boxes of half the tolerance around each vertex, stably sorted by the key
// of their minimum x; each record still unmerged takes a new merged index and absorbs every
// unmerged record of its x window that lies within tolerance.
std::vector<int> literalRemap(const std::vector<P>& ps, float tol) {
  const float half = float(double(tol) * 0.5);
  const float tol2 = float(double(tol) * tol);
  struct Box {
    uint32_t minX, maxX;
    int index;
  };
  std::vector<Box> boxes;
  for (size_t i = 0; i < ps.size(); ++i) {
    boxes.push_back({sortKey(float(double(ps[i].x) - half)), sortKey(float(double(ps[i].x) + half)) + 1,
                     static_cast<int>(i)});
  }
  std::stable_sort(boxes.begin(), boxes.end(), [](const Box& a, const Box& b) { return a.minX < b.minX; });
  std::vector<int> remap(ps.size(), -1);
  int merged = 0;
  for (size_t k = 0; k < boxes.size(); ++k) {
    const int r = boxes[k].index;
    if (r == -1) continue;
    remap[r] = merged++;
    for (size_t j = k + 1; j < boxes.size() && boxes[j].minX <= boxes[k].maxX; ++j) {
      const int s = boxes[j].index;
      if (s == -1) continue;
      const float dx = float(double(ps[r].x) - ps[s].x), dy = float(double(ps[r].y) - ps[s].y),
                  dz = float(double(ps[r].z) - ps[s].z);
      if (float(double(dx) * dx + double(dy) * dy + double(dz) * dz) <= tol2) {
        remap[s] = remap[r];
        boxes[j].index = -1;
      }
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

// Lattice of step tol / 5 in a slab a little wider than the tolerance, so that windows hold about
// half the set, and wide in y and z, so that most vertices survive: axis neighbours five steps apart
// and (3, 4, 0) diagonals lie exactly at the tolerance when the step is a power of two. Zeros of either sign,
// one-ulp nudges across the tolerance, exact duplicates and coordinates that pass no distance test are mixed
// in.
std::vector<P> lattice(std::mt19937& rng, int count, float tol) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const float step = tol / 5;
  const float centres[] = {0.0f, 1000.0f, -3.5f};
  const float cx = centres[rng() % 3];
  std::uniform_int_distribution<int> roll(0, 99);
  auto coordinate = [&](float centre, int reach) {
    float v = centre + std::uniform_int_distribution<int>(-reach, reach)(rng) * step;
    if (v == 0.0f && roll(rng) < 50) v = -0.0f;
    const int r = roll(rng);
    if (r < 8) v = std::nextafter(v, inf);
    if (r >= 92) v = std::nextafter(v, -inf);
    return v;
  };
  std::vector<P> ps;
  while (static_cast<int>(ps.size()) < count) {
    const int r = roll(rng);
    if (r < 10 && !ps.empty()) {
      ps.push_back(ps[rng() % ps.size()]);
    } else if (r == 10) {
      ps.push_back({coordinate(cx, 6), nan, coordinate(0, 25)});
    } else if (r == 11) {
      ps.push_back({coordinate(cx, 6), coordinate(0, 25), -inf});
    } else {
      ps.push_back({coordinate(cx, 6), coordinate(0, 25), coordinate(0, 25)});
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
      {"lattice", lattice, {40, 2500, 3000, 4000}, {0.3125f, 0.001f}},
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
        ASSERT_EQ(toVector(remap), literalRemap(ps, tol));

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
