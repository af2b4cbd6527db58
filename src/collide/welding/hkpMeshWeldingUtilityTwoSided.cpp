// Two-sided welding of a whole container. An edge's code then depends on nothing but its
// triangle's corners and which edge it is: the edges on one segment ask each target's tree once,
// and an edge of a triangle with the same corners as an earlier one takes that one's code. Copies
// of a triangle, or many triangles over few vertices, would otherwise each ask for and scan the
// same crowd of hits again.
#include <algorithm>
#include <cstring>
#include <vector>

#include "collide/welding/EdgeAngleAccumulator.h"
#include "collide/welding/WeldEdgeGroups.h"
#include "collide/welding/WeldTriangleCache.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/Parallel.h"
#include "kit/hkpTriangleUtil.h"

namespace {

constexpr float kPi = 3.1415927f;
constexpr int kInplaceKeys = 128;
constexpr int kBatch = hkpBvTreeShape::MAX_BATCH_BOXES;
constexpr float kOffPlaneClearly = hkpMeshWeldingUtility::MAX_EDGE_OFF_PLANE + 1e-5f;
// Blocks of about this many edges: room for a full batch of groups of a few edges each.
constexpr int kEdgeGrain = 512;
// Groups with more distinct edges than this weld them in parallel. In such a crowded group each
// edge meets many others and takes microseconds or more: 256 of them are at least about a
// millisecond, while the common small groups stay on their block's thread.
constexpr int kParallelEdges = 256;
constexpr size_t kCornerBytes = 3 * sizeof(hkVector4);

bool sameBits(const hkVector4& a, const hkVector4& b) {
  return std::memcmp(&a, &b, sizeof(hkVector4)) == 0;
}

bool sameBox(const hkAabb& a, const hkAabb& b) {
  return sameBits(a.m_min, b.m_min) && sameBits(a.m_max, b.m_max);
}

// The same end points, either way round.
bool sameSegment(const hkVector4& s, const hkVector4& e, const hkVector4& s0, const hkVector4& e0) {
  return (sameBits(s, s0) && sameBits(e, e0)) || (sameBits(s, e0) && sameBits(e, s0));
}

}  // namespace

// What one target's tree answered for the first edge of a group: the hits as they came or, once
// they are many, sifted for the edge's segment.
struct hkpMeshWeldingUtility::TargetHits {
  bool m_asked = false;
  int m_edge = -1;      // the group's first edge
  PlacedEdge m_placed;  // and where it lies in the target
  bool m_sifted = false;
  hkArray<Hit> m_hits;
};

// A target as the welding reads it: the way into its space, its tree and the tree's container
// (null: the target is not asked).
struct hkpMeshWeldingUtility::TargetView {
  hkTransform m_toTarget;
  const hkpBvTreeShape* m_tree = nullptr;
  const hkpShapeContainer* m_container = nullptr;
};

// Collects the keys of a batch query for the first edges of a batch of groups. An answer of more
// than kSiftFrom keys is sifted: a hit that is no triangle or degenerate is passed over by every
// edge, and a hit far off an edge's line by every edge on its segment.
class hkpMeshWeldingUtility::GroupSifter : public hkpBoxSetKeyCollector {
 public:
  static constexpr int kSiftFrom = 64;

  GroupSifter(const WeldTriangleCache& cache, const hkpShapeContainer& container, TargetHits* const* hits,
              int count)
      : m_cache(cache), m_cached(&cache.getContainer() == &container), m_hits(hits) {
    for (int i = 0; i < count; ++i) {
      m_dirX[i] = hits[i]->m_placed.dir.x;
      m_dirY[i] = hits[i]->m_placed.dir.y;
      m_dirZ[i] = hits[i]->m_placed.dir.z;
    }
    m_unsifted = count < 64 ? (hkUint64(1) << count) - 1 : ~hkUint64(0);
  }

  void addKey(hkpShapeKey key, hkUint64 boxes) override {
    // Each key is looked up in the cache once for the whole batch.
    const int index = m_cached ? m_cache.find(key) : -1;
    const hkUint64 raw = boxes & m_unsifted;
    for (hkUint64 r = raw; r != 0; r &= r - 1) {
      const int i = __builtin_ctzll(r);
      hkArray<Hit>& kept = m_hits[i]->m_hits;
      kept.pushBack({key, index});
      if (kept.getSize() > kSiftFrom) sift(i);  // this key included
    }
    hkUint64 sifted = boxes & ~raw;
    if (sifted == 0) return;
    if (index < 0) {
      for (; sifted != 0; sifted &= sifted - 1)
        m_hits[__builtin_ctzll(sifted)]->m_hits.pushBack({key, index});
      return;
    }
    if (!m_cache.isTriangle(index) || m_cache.isDegenerate(index)) return;
    const hkVector4& n = m_cache.getNormal(index);
    for (; sifted != 0; sifted &= sifted - 1) {
      const int i = __builtin_ctzll(sifted);
      if (keepsTriangle(i, index, n)) m_hits[i]->m_hits.pushBack({key, index});
    }
  }

 private:
  // Whether the edge of box i may add something for the cached triangle, of normal n.
  bool keepsTriangle(int i, int index, const hkVector4& n) const {
    // Most hits of a crowd lie well out of the edge's plane. For unit (or zero) vectors a dot
    // product in float is within 1e-6 of the one formed in double: beyond the margin it answers
    // alone. A NaN passes on to the full test.
    const float fast = m_dirX[i] * n.x + m_dirY[i] * n.y + m_dirZ[i] * n.z;
    if (fast > kOffPlaneClearly || fast < -kOffPlaneClearly) return false;
    const WeldTriangleCache::Triangle& t = m_cache.getTriangle(index);
    return mayAddCachedNeighbour(m_hits[i]->m_placed, n, t.m_edgeDirections, t.m_prism);
  }

  // Box i's answer is long: from now on it keeps only what its edge may add something for.
  void sift(int i) {
    hkArray<Hit>& hits = m_hits[i]->m_hits;
    int kept = 0;
    for (int k = 0; k < hits.getSize(); ++k) {
      const int index = hits[k].index;
      const bool keep = index < 0 || (m_cache.isTriangle(index) && !m_cache.isDegenerate(index) &&
                                      keepsTriangle(i, index, m_cache.getNormal(index)));
      if (keep) hits[kept++] = hits[k];
    }
    hits.setSize(kept);
    m_hits[i]->m_sifted = true;
    m_unsifted &= ~(hkUint64(1) << i);
  }

  const WeldTriangleCache& m_cache;
  const bool m_cached;
  TargetHits* const* m_hits;
  float m_dirX[kBatch], m_dirY[kBatch], m_dirZ[kBatch];
  hkUint64 m_unsifted;  // boxes whose answer is kept as it came
};

hkpMeshWeldingUtility::EdgeContext hkpMeshWeldingUtility::cachedEdge(const WeldTriangleCache& cache,
                                                                     int edgeId) {
  const int index = edgeId / 3;
  const int f = edgeId % 3;
  const hkVector4* corners = cache.getTriangle(index).m_vertices;
  EdgeContext edge;
  edge.key = cache.getKey(index);
  edge.corners = corners;
  edge.start = corners[f];
  edge.end = corners[(f + 1) % 3];
  edge.opposite = corners[(f + 2) % 3];
  edge.normal = cache.getNormal(index);
  edge.meshTransform = nullptr;  // the views hold the way into each target
  edge.oneSided = false;
  return edge;
}

hkUint8 hkpMeshWeldingUtility::weldGroupEdge(int edgeId, const WeldTriangleCache& cache,
                                             const TargetView* views, int numTargets,
                                             hkpShapeCollection& collection, bool weldOpenEdges,
                                             const TargetHits* hits) {
  const EdgeContext edge = cachedEdge(cache, edgeId);
  // The corner order matters: the test's rounding differs per rotation. Such an edge keeps code 0.
  if (isTriangleDegenerate(edge.start, edge.end, edge.opposite, DEGENERATE_TOLERANCE)) return 0;

  EdgeAngleAccumulator accumulator;
  accumulator.m_defaultAngle = weldOpenEdges ? 0.0f : kPi;
  bool mark = false;
  for (int t = 0; t < numTargets; ++t) {
    const TargetView& view = views[t];
    if (view.m_container == nullptr) continue;
    const TargetHits* h = hits != nullptr && hits[t].m_asked ? &hits[t] : nullptr;
    PlacedEdge own;
    if (h == nullptr || h->m_edge != edgeId) placeEdge(edge, view.m_toTarget, own);
    const PlacedEdge& placed = h != nullptr && h->m_edge == edgeId ? h->m_placed : own;
    // The group's answer serves an edge with the same box, once sifted only one on the same
    // segment. Another edge (a segment that only shares the group's key, or the same segment with
    // a NaN or a zero of the other sign in its box) asks on its own.
    if (h != nullptr && sameBox(placed.box, h->m_placed.box) &&
        (!h->m_sifted || sameSegment(placed.s, placed.e, h->m_placed.s, h->m_placed.e))) {
      addNeighbours(edge, placed, h->m_hits.begin(), h->m_hits.getSize(), *view.m_container, collection,
                    accumulator, mark, &cache);
    } else {
      hkInplaceArray<hkpShapeKey, kInplaceKeys> keys;
      view.m_tree->queryKeysInAabb(placed.box, keys);
      const bool cached = &cache.getContainer() == view.m_container;
      hkInplaceArray<Hit, kInplaceKeys> answer;
      for (const hkpShapeKey key : keys) answer.pushBack({key, cached ? cache.find(key) : -1});
      addNeighbours(edge, placed, answer.begin(), answer.getSize(), *view.m_container, collection,
                    accumulator, mark, &cache);
    }
  }
  return edgeAngleCode(accumulator.resolveEdgeAngle());
}

void hkpMeshWeldingUtility::weldTwoSided(const hkTransform& meshTransform, hkpShapeCollection& collection,
                                         const hkArray<WeldTarget>& targets, bool weldOpenEdges) {
  const WeldTriangleCache cache(*collection.getContainer());
  const WeldEdgeGroups groups(cache);
  // One code per edge, each written once; an edge that is not welded keeps 0.
  hkArray<hkUint8> codes(3 * cache.getSize(), hkUint8(0));
  const int numTargets = targets.getSize();
  const int numEdges = groups.getNumEdges();
  std::vector<TargetView> views(static_cast<size_t>(numTargets));
  for (int t = 0; t < numTargets; ++t) {
    TargetView& view = views[size_t(t)];
    view.m_toTarget.setMulInverseMul(targets[t].m_transform, meshTransform);
    view.m_tree = targets[t].m_tree;
    view.m_container = view.m_tree != nullptr ? view.m_tree->getContainer() : nullptr;
  }

  // Edges with the same corners and the same place in them: ordered so that equal ones stand
  // together, the first (smallest) of them welds.
  auto cornersOf = [&](int edgeId) { return cache.getTriangle(edgeId / 3).m_vertices; };
  auto lessEdge = [&](int a, int b) {
    const int c = std::memcmp(cornersOf(a), cornersOf(b), kCornerBytes);
    if (c != 0) return c < 0;
    if (a % 3 != b % 3) return a % 3 < b % 3;
    return a < b;
  };
  auto sameEdge = [&](int a, int b) {
    return a % 3 == b % 3 && std::memcmp(cornersOf(a), cornersOf(b), kCornerBytes) == 0;
  };

  // Welds the edges of one group, through the group's answers (null: each edge asks on its own).
  auto weldGroup = [&](int s, int e, const TargetHits* hits, std::vector<int>& order,
                       std::vector<int>& distinct) {
    order.clear();
    for (int k = s; k < e; ++k) order.push_back(groups.getEdge(k));
    if (order.size() > 1) std::sort(order.begin(), order.end(), lessEdge);
    distinct.clear();
    for (size_t k = 0; k < order.size(); ++k)
      if (k == 0 || !sameEdge(order[k], order[k - 1])) distinct.push_back(order[k]);
    auto weldDistinct = [&](int from, int to) {
      for (int k = from; k < to; ++k)
        codes[distinct[size_t(k)]] = weldGroupEdge(distinct[size_t(k)], cache, views.data(), numTargets,
                                                   collection, weldOpenEdges, hits);
    };
    if (distinct.size() > size_t(kParallelEdges))
      Parallel::forRange(int(distinct.size()), 1, weldDistinct);
    else
      weldDistinct(0, int(distinct.size()));
    // The others copy the code of the first equal one.
    for (size_t k = 1; k < order.size(); ++k)
      if (sameEdge(order[k], order[k - 1])) codes[order[k]] = codes[order[k - 1]];
  };

  // Each block welds the groups that start in it. The first edges of up to kBatch groups of
  // several edges ask each target in one walk.
  Parallel::forRange(numEdges, kEdgeGrain, [&](int begin, int end) {
    std::vector<TargetHits> hits(static_cast<size_t>(kBatch * numTargets));
    std::vector<int> order, distinct;
    std::vector<int> starts, ends;
    int s = begin;
    while (s < end && !groups.startsGroup(s)) ++s;
    while (s < end) {
      starts.clear();
      ends.clear();
      while (s < end && int(starts.size()) < kBatch) {
        int e = s + 1;
        while (e < numEdges && !groups.startsGroup(e)) ++e;
        if (e - s == 1) {
          weldGroup(s, e, nullptr, order, distinct);
        } else {
          starts.push_back(s);
          ends.push_back(e);
        }
        s = e;
      }
      const int batch = int(starts.size());
      for (int t = 0; t < numTargets; ++t) {
        const TargetView& view = views[size_t(t)];
        hkAabb boxes[kBatch];
        TargetHits* batchHits[kBatch];
        for (int j = 0; j < batch; ++j) {
          TargetHits& h = hits[size_t(j * numTargets + t)];
          batchHits[j] = &h;
          h.m_asked = view.m_container != nullptr;
          h.m_sifted = false;
          h.m_hits.clear();
          if (!h.m_asked) continue;
          h.m_edge = groups.getEdge(starts[size_t(j)]);
          placeEdge(cachedEdge(cache, h.m_edge), view.m_toTarget, h.m_placed);
          boxes[j] = h.m_placed.box;
        }
        if (view.m_container == nullptr || batch == 0) continue;
        GroupSifter sifter(cache, *view.m_container, batchHits, batch);
        view.m_tree->queryKeysInAabbs(boxes, batch, sifter);
      }
      for (int j = 0; j < batch; ++j)
        weldGroup(starts[size_t(j)], ends[size_t(j)], &hits[size_t(j * numTargets)], order, distinct);
    }
  });

  for (int i = 0; i < cache.getSize(); ++i) {
    if (!cache.isTriangle(i)) continue;
    const hkUint8* c = &codes[3 * i];
    collection.setWeldingInfo(cache.getKey(i), hkUint16(c[0] | c[1] << 5 | c[2] << 10));
  }
}
