// Stacks of near-copies of triangles: the search finds what the literal search finds while its
// budget holds, and what the literal search bounded to the first keys and records finds once it
// gives way, on any number of threads.
#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <climits>
#include <random>
#include <vector>

#include "TJunctionReference.h"
#include "collide/compressed_mesh/TJunctionFinder.h"
#include "kit/KitRef.h"

namespace {

using tjunction_test::firstDifference;
using tjunction_test::referenceScan;
using tjunction_test::ReferenceCounts;

constexpr float kTol = 1e-4f;
constexpr float kWeld = 1e-3f;

// Copies of one to three triangles about a unit wide, one of them in a tilted plane, each copy
// moved by up to a jitter per corner: 0 (exact copies), within the search tolerance, within the
// weld tolerance, or beyond it (every vertex then lies on edges and faces of other copies). Some
// copies share vertices with an earlier copy of their triangle or turn their winding; a few
// triangles hang a corner on the middle of a copied edge.
hkGeometry crowd(std::mt19937& rng, int copies, float jitter, bool distinctPositions) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  const hkVector4 bases[3][3] = {
      {hkVector4(0, 0, 0, 1), hkVector4(1.1f, 0.1f, 0, 1), hkVector4(0.4f, 0.9f, 0, 1)},
      {hkVector4(0, 0, 0, 1), hkVector4(0.3f, -0.8f, 0.2f, 1), hkVector4(-0.7f, -0.2f, 0.5f, 1)},
      {hkVector4(0.2f, 0.3f, -0.4f, 1), hkVector4(0.9f, 0.4f, 0.3f, 1), hkVector4(0.1f, 1.0f, 0.2f, 1)}};
  const int numBases = 1 + int(rng() % 3);
  hkGeometry g;
  std::vector<std::vector<int>> earlier(3);  // first vertex of each earlier copy, by base
  for (int k = 0; k < copies; ++k) {
    const int base = int(rng() % unsigned(numBases));
    const float moved = distinctPositions || rng() % 4 ? jitter : 0.0f;
    int v[3];
    for (int c = 0; c < 3; ++c) {
      std::vector<int>& before = earlier[size_t(base)];
      if (!distinctPositions && !before.empty() && rng() % 4 == 0) {
        v[c] = before[rng() % before.size()] + c;
        continue;
      }
      const hkVector4& b = bases[base][c];
      v[c] = g.m_vertices.getSize();
      g.m_vertices.pushBack(
          hkVector4(b.x + moved * unit(rng), b.y + moved * unit(rng), b.z + moved * unit(rng), 1.0f));
    }
    if (v[0] + 1 == v[1] && v[1] + 1 == v[2]) earlier[size_t(base)].push_back(v[0]);
    if (rng() % 4 == 0) std::swap(v[1], v[2]);
    g.m_triangles.expandOne().set(v[0], v[1], v[2], 0);
  }
  for (int k = int(rng() % 4); k > 0; --k) {
    const hkVector4* b = bases[rng() % unsigned(numBases)];
    const int e = int(rng() % 3);
    const hkVector4& p = b[e];
    const hkVector4& q = b[(e + 1) % 3];
    const int first = g.m_vertices.getSize();
    g.m_vertices.pushBack(hkVector4(0.5f * (p.x + q.x), 0.5f * (p.y + q.y), 0.5f * (p.z + q.z), 1.0f));
    g.m_vertices.pushBack(hkVector4(p.x + 2.0f, p.y + unit(rng), p.z + 1.5f, 1.0f));
    g.m_vertices.pushBack(hkVector4(q.x + 2.0f, q.y + unit(rng), q.z - 1.5f, 1.0f));
    g.m_triangles.expandOne().set(first, first + 1, first + 2, 0);
  }
  return g;
}

float jitterOf(int round) {
  const float jitters[] = {0.0f, 1.5e-6f, 5e-5f, 1.5e-3f, 1e-2f};
  return jitters[round % 5];
}

struct Searched {
  hkArray<TJunctionRecord> records;
  hkArray<hkVector4> coincident;
};

// The finder's search and the literal one (bounded to boundedKeys and maxRecords when given) over
// the geometry's MOPP tree.
struct Searches {
  Searched found, expected;
  ReferenceCounts counts;

  Searches(const hkGeometry& g, const TJunctionSearchLimits& limits, int boundedKeys = INT_MAX,
           int maxRecords = INT_MAX) {
    const KitRef<hkpSimpleMeshShape> mesh(wrapGeometryInSimpleMesh(g));
    const KitRef<hkpBvTreeShape> tree(buildTJunctionMoppTree(*mesh));
    scanTJunctionVertices(*mesh, *tree, found.records, found.coincident, kTol, kWeld, limits);
    counts = referenceScan(*mesh, *tree, kTol, kWeld, expected.records, expected.coincident, boundedKeys,
                           maxRecords);
  }
  ::testing::AssertionResult same() const {
    const int r = firstDifference(found.records, expected.records);
    if (r >= 0) return ::testing::AssertionFailure() << "record " << r << " differs";
    const int c = firstDifference(found.coincident, expected.coincident);
    if (c >= 0) return ::testing::AssertionFailure() << "coincident vertex " << c << " differs";
    return ::testing::AssertionSuccess();
  }
};

TEST(TJunctionCrowd, SmallStacksFindWhatTheLiteralSearchFinds) {
  std::mt19937 rng(33);
  int manyKeys = 0, manyRecords = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    const hkGeometry g = crowd(rng, 20 + int(rng() % 130), jitterOf(round), false);
    // Every other round, vertices that meet more than 16 triangles are put off and searched last.
    TJunctionSearchLimits limits;
    if (round % 2) limits.m_freeKeys = 16;
    const Searches s(g, limits);
    ASSERT_TRUE(s.same());
    manyKeys += s.counts.mostKeys > 64;
    manyRecords += s.counts.mostRecords > 8;
  }
  // The full search kept more keys and records than the bounded one would.
  EXPECT_GT(manyKeys, 20);
  EXPECT_GT(manyRecords, 5);
}

TEST(TJunctionCrowd, BoundedSearchFindsWhatTheBoundedLiteralSearchFinds) {
  std::mt19937 rng(34);
  // The full search gives way at the first key of any query.
  TJunctionSearchLimits limits;
  limits.m_freeKeys = 0;
  limits.m_spareKeys = 0;
  int cut = 0, cutRecords = 0;
  for (int round = 0; round < 60; ++round) {
    SCOPED_TRACE(round);
    limits.m_boundedKeys = round % 2 ? 64 : 5 + int(rng() % 20);
    limits.m_freeRecords = round % 3 ? 8 : 1 + int(rng() % 3);
    const hkGeometry g = crowd(rng, 80 + int(rng() % 80), jitterOf(round), round % 4 == 0);
    const Searches s(g, limits, limits.m_boundedKeys, limits.m_freeRecords);
    ASSERT_TRUE(s.same());
    cut += s.counts.mostKeys > limits.m_boundedKeys;
    cutRecords += s.counts.mostRecords == limits.m_freeRecords;
  }
  // The bounds took effect in most rounds.
  EXPECT_GT(cut, 50);
  EXPECT_GT(cutRecords, 5);
}

// The full search holds while what it spends stays within each limit, and gives way to the bounded
// one as soon as it spends one key or record more.
TEST(TJunctionCrowd, FullSearchGivesWayJustBeyondItsBudget) {
  std::mt19937 rng(35);
  for (int round = 0; round < 10; ++round) {
    SCOPED_TRACE(round);
    // Every vertex at a position of its own, so that each has a query of its own.
    const hkGeometry g = crowd(rng, 40 + int(rng() % 60), 1.5e-3f, true);
    TJunctionSearchLimits roomy;
    roomy.m_freeKeys = 4;
    roomy.m_freeRecords = 2;
    roomy.m_boundedKeys = 6;
    const Searches full(g, roomy);
    ASSERT_TRUE(full.same());
    long long spareKeys = 0, spareRecords = 0;
    for (const int k : full.counts.keysOfVertex) spareKeys += std::max(0, k - roomy.m_freeKeys);
    for (const int r : full.counts.recordsOfVertex) spareRecords += std::max(0, r - roomy.m_freeRecords);
    ASSERT_GT(spareRecords, 0);

    struct Case {
      const char* what;
      TJunctionSearchLimits limits;
      bool holds;
    };
    std::vector<Case> cases;
    int crowded = 0;  // vertices that meet more than the free keys
    for (const int k : full.counts.keysOfVertex) crowded += k > roomy.m_freeKeys;
    ASSERT_GT(crowded, 0);
    auto add = [&](const char* what, long long keys, long long records, long long vertices, bool holds) {
      TJunctionSearchLimits l = roomy;
      l.m_spareKeys = keys;
      l.m_spareRecords = records;
      l.m_maxCrowdedVertices = vertices;
      cases.push_back({what, l, holds});
    };
    add("all at their limits", spareKeys, spareRecords, crowded, true);
    add("one key over", spareKeys - 1, spareRecords, crowded, false);
    add("one record over", spareKeys, spareRecords - 1, crowded, false);
    add("one crowded vertex over", spareKeys, spareRecords, crowded - 1, false);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      const Searches s = c.holds ? Searches(g, c.limits)
                                 : Searches(g, c.limits, roomy.m_boundedKeys, roomy.m_freeRecords);
      EXPECT_TRUE(s.same());
    }
  }
}

// Whether the budget holds is settled by totals that the threads spend in any order: stacks whose
// full search gives way at once, part way through the vertices it put off, or not at all find the
// same on any number of threads.
TEST(TJunctionCrowd, SameRecordsOnAnyNumberOfThreads) {
  std::mt19937 rng(36);
  TJunctionSearchLimits partWay;
  partWay.m_maxCrowdedVertices = 1 << 20;
  partWay.m_spareKeys = 30000;
  partWay.m_spareRecords = 3000;
  TJunctionSearchLimits putOff;
  putOff.m_freeKeys = 16;
  struct Case {
    hkGeometry g;
    std::vector<TJunctionSearchLimits> limits;
  };
  const Case cases[] = {{crowd(rng, 5000, 1.5e-3f, false), {TJunctionSearchLimits(), partWay}},
                        {crowd(rng, 5000, 5e-5f, false), {TJunctionSearchLimits(), partWay}},
                        {crowd(rng, 300, 1.5e-3f, false), {putOff}}};
  for (const Case& c : cases) {
    const KitRef<hkpSimpleMeshShape> mesh(wrapGeometryInSimpleMesh(c.g));
    const KitRef<hkpBvTreeShape> tree(buildTJunctionMoppTree(*mesh));
    for (const TJunctionSearchLimits& limits : c.limits) {
      Searched first;
      for (const int threads : {1, 2, int(tbb::info::default_concurrency()), 3}) {
        tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
        Searched now;
        scanTJunctionVertices(*mesh, *tree, now.records, now.coincident, kTol, kWeld, limits);
        if (threads == 1) {
          EXPECT_GT(now.records.getSize(), 0);
          first = now;
          continue;
        }
        EXPECT_EQ(firstDifference(now.records, first.records), -1) << threads << " threads";
        EXPECT_EQ(firstDifference(now.coincident, first.coincident), -1) << threads << " threads";
      }
    }
  }
}

}  // namespace
