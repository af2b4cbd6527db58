#include "collide/compressed_mesh/TJunctionFinder.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "collide/compressed_mesh/TJunctionClassification.h"
#include "collide/compressed_mesh/TJunctionPositionHits.h"
#include "kit/KitRef.h"
#include "kit/Parallel.h"
#include "kit/hkAabb.h"
#include "kit/hkpTriangleUtil.h"

namespace {

// Query boxes are built from clamped vertices so that an infinite coordinate stays finite.
constexpr float kLargestCoordinate = hkAabb::EMPTY_MIN;

// A vertex's search (a tree query and a scan of its hits) takes a few microseconds on a plain
// mesh: the search stage of a million triangles takes about 4 s on one thread. A block of 1024 is
// then a few milliseconds, far above what handing it to a thread costs, and a million triangles
// still give hundreds of blocks to spread over the threads.
constexpr int kVerticesPerBlock = 1024;

float clampCoordinate(float v) {
  if (v < -kLargestCoordinate) return -kLargestCoordinate;
  if (v > kLargestCoordinate) return kLargestCoordinate;
  return v;
}

// Bits of all four components: vertices with equal bits build equal query boxes.
struct PositionBits {
  hkUint32 m_bits[4];
  bool operator<(const PositionBits& o) const {
    return std::lexicographical_compare(m_bits, m_bits + 4, o.m_bits, o.m_bits + 4);
  }
  bool operator==(const PositionBits& o) const { return std::equal(m_bits, m_bits + 4, o.m_bits); }
};

PositionBits positionBits(const hkVector4& v) {
  PositionBits b;
  for (int c = 0; c < 4; ++c) {
    const float f = v(c);
    std::memcpy(&b.m_bits[c], &f, 4);
  }
  return b;
}

// For every vertex stored at the same position (all bits) as another, the first vertex of that
// position; -1 for vertices alone at their position. The list stays empty when no position repeats.
void linkVerticesAtOnePosition(const hkArray<hkVector4>& vertices, std::vector<int>& runHead) {
  const int n = vertices.getSize();
  std::vector<std::pair<PositionBits, int>> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[size_t(i)] = {positionBits(vertices[i]), i};
  std::sort(order.begin(), order.end());
  for (size_t s = 0; s < order.size();) {
    size_t e = s + 1;
    while (e < order.size() && order[e].first == order[s].first) ++e;
    if (e - s > 1) {
      if (runHead.empty()) runHead.assign(size_t(n), -1);
      for (size_t k = s; k < e; ++k) runHead[size_t(order[k].second)] = order[s].second;
    }
    s = e;
  }
}

// The keys of the first maxKeys triangles whose box may hold the vertex.
void queryVertex(const hkpBvTreeShape& tree, const hkVector4& p, float tolerance, int maxKeys,
                 hkArray<hkpShapeKey>& keys) {
  hkAabb box;
  for (int c = 0; c < 4; ++c) {
    const double v = clampCoordinate(p(c));
    box.m_min(c) = float(v - tolerance);
    box.m_max(c) = float(v + tolerance);
  }
  tree.queryFirstKeysInAabb(box, maxKeys, keys);
}

// What the full search has spent beyond its free keys and records, and how many vertices it has
// put off. A query is asked for one key more than the budget allows, so that one bringing that
// many has exceeded it, whatever the others spend: whether the budget holds depends only on the
// totals, never on the order in which the threads spend it.
class SearchBudget {
 public:
  explicit SearchBudget(const TJunctionSearchLimits& limits) : m_limits(limits) {}

  bool exceeded() const { return m_exceeded.load(std::memory_order_relaxed); }
  int queryKeys() const {
    const long long left = m_limits.m_spareKeys - m_keys.load(std::memory_order_relaxed);
    return int(std::min<long long>(INT_MAX - 1, m_limits.m_freeKeys + std::max(0ll, left)) + 1);
  }
  void spendKeys(int keys) { spend(m_keys, keys - m_limits.m_freeKeys, m_limits.m_spareKeys); }
  void spendRecords(int records) { spend(m_records, records - m_limits.m_freeRecords, m_limits.m_spareRecords); }
  int freeKeys() const { return std::min(m_limits.m_freeKeys, INT_MAX - 1); }
  void putOff() { spend(m_putOff, 1, m_limits.m_maxCrowdedVertices); }

 private:
  void spend(std::atomic<long long>& spent, long long n, long long spare) {
    if (n <= 0) return;
    if (spent.fetch_add(n, std::memory_order_relaxed) + n > spare) m_exceeded.store(true, std::memory_order_relaxed);
  }

  const TJunctionSearchLimits& m_limits;
  std::atomic<long long> m_keys{0};
  std::atomic<long long> m_records{0};
  std::atomic<long long> m_putOff{0};
  std::atomic<bool> m_exceeded{false};
};

// The keys of a query and the records of a vertex that a search takes.
struct SearchBounds {
  int m_keys;
  int m_records;
};

struct Found {
  hkArray<TJunctionRecord> m_records;
  hkArray<hkVector4> m_coincident;
};

// One search of every vertex: the full one, with a budget, or a bounded one.
class VertexSearch {
 public:
  VertexSearch(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree, const std::vector<int>& runHead,
               float tolerance, float weldTolerance, SearchBounds bounds, SearchBudget* budget)
      : m_mesh(mesh),
        m_tree(tree),
        m_runHead(runHead),
        m_tolerance(tolerance),
        m_coincident(weldTolerance),
        m_bounds(bounds),
        m_budget(budget) {}

  // Appends every vertex's records and, once, each coincident vertex, in vertex order. False
  // (nothing appended) when the budget runs out.
  bool run(hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices);

 private:
  // A vertex whose query of its own brings more than the free keys: the full search comes back to
  // it once it knows that there are not too many like it. Its findings go before the block's
  // m_records-th record and m_coincident-th coincident vertex.
  struct PutOff {
    int m_vertex;
    int m_records;
    int m_coincident;
  };
  struct Block {
    Found m_found;
    std::vector<PutOff> m_putOff;
  };

  bool exceeded() const { return m_budget && m_budget->exceeded(); }
  void keepRuns();
  // The first maxKeys keys of vertex i's query, into `hits`.
  void query(int i, int maxKeys, TJunctionPositionHits& hits) const;
  // The records of vertex i and whether it is coincident, from the hits of its position.
  void finish(int i, const TJunctionPositionHits& hits, Found& found) const;
  void searchBlock(int begin, int end, Block& block) const;

  const hkpSimpleMeshShape& m_mesh;
  const hkpBvTreeShape& m_tree;
  const std::vector<int>& m_runHead;
  const float m_tolerance;
  const CoincidenceTest m_coincident;
  const SearchBounds m_bounds;
  SearchBudget* const m_budget;
  // Vertices stored at one position ask the same box and get the same hits. Where those are many
  // (copies of triangles), they are judged once, for the run's first vertex, and serve every
  // vertex of the run; a run with few hits is searched vertex by vertex, which keeps nothing.
  std::vector<std::unique_ptr<TJunctionPositionHits>> m_kept;  // by the run's first vertex
};

void VertexSearch::query(int i, int maxKeys, TJunctionPositionHits& hits) const {
  hits.clear();
  queryVertex(m_tree, m_mesh.m_vertices[i], m_tolerance, maxKeys, hits.keys());
}

void VertexSearch::finish(int i, const TJunctionPositionHits& hits, Found& found) const {
  const int appended = hits.appendRecords(m_mesh, i, m_bounds.m_records, found.m_records);
  if (m_budget) m_budget->spendRecords(appended);
  if (hits.isCoincident(m_mesh, i)) found.m_coincident.pushBack(m_mesh.m_vertices[i]);
}

void VertexSearch::keepRuns() {
  if (m_runHead.empty()) return;
  const int numVertices = m_mesh.m_vertices.getSize();
  m_kept.resize(size_t(numVertices));
  Parallel::forRange(numVertices, kVerticesPerBlock, [&](int begin, int end) {
    for (int head = begin; head < end && !exceeded(); ++head) {
      if (m_runHead[size_t(head)] != head) continue;
      std::unique_ptr<TJunctionPositionHits> hits(new TJunctionPositionHits);
      query(head, m_budget ? m_budget->queryKeys() : m_bounds.m_keys, *hits);
      if (m_budget) m_budget->spendKeys(hits->keys().getSize());
      if (hits->keys().getSize() <= TJunctionHitCorners::SCAN_LIMIT) continue;
      hits->classify(m_mesh, m_mesh.m_vertices[head], -1, m_tolerance, m_coincident);
      hits->prepare(m_mesh);
      m_kept[size_t(head)] = std::move(hits);
    }
  });
}

void VertexSearch::searchBlock(int begin, int end, Block& block) const {
  // The full search first asks each query of a vertex's own for one key past the free ones.
  const int maxKeys = m_budget ? m_budget->freeKeys() + 1 : m_bounds.m_keys;
  TJunctionPositionHits own;
  for (int i = begin; i < end && !exceeded(); ++i) {
    const int head = m_runHead.empty() ? -1 : m_runHead[size_t(i)];
    const TJunctionPositionHits* hits = head >= 0 ? m_kept[size_t(head)].get() : nullptr;
    if (hits == nullptr) {
      query(i, maxKeys, own);
      if (m_budget && own.keys().getSize() >= maxKeys) {
        m_budget->putOff();
        block.m_putOff.push_back({i, block.m_found.m_records.getSize(), block.m_found.m_coincident.getSize()});
        continue;
      }
      own.classify(m_mesh, m_mesh.m_vertices[i], i, m_tolerance, m_coincident);
      hits = &own;
    }
    finish(i, *hits, block.m_found);
  }
}

bool VertexSearch::run(hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices) {
  keepRuns();
  // Vertices are searched in blocks in parallel, each block into lists of its own; the put-off
  // vertices then each into lists of their own; all are joined in vertex order afterwards.
  const int numVertices = m_mesh.m_vertices.getSize();
  std::vector<Block> blocks(size_t((numVertices + kVerticesPerBlock - 1) / kVerticesPerBlock));
  Parallel::forRange(int(blocks.size()), 1, [&](int first, int last) {
    for (int b = first; b < last; ++b)
      searchBlock(b * kVerticesPerBlock, std::min(numVertices, (b + 1) * kVerticesPerBlock), blocks[size_t(b)]);
  });
  std::vector<int> putOff;
  for (const Block& block : blocks)
    for (const PutOff& p : block.m_putOff) putOff.push_back(p.m_vertex);
  std::vector<Found> late(putOff.size());
  if (!exceeded()) {
    Parallel::forRange(int(putOff.size()), 1, [&](int first, int last) {
      TJunctionPositionHits own;
      for (int k = first; k < last && !exceeded(); ++k) {
        const int i = putOff[size_t(k)];
        query(i, m_budget->queryKeys(), own);
        m_budget->spendKeys(own.keys().getSize());
        own.classify(m_mesh, m_mesh.m_vertices[i], i, m_tolerance, m_coincident);
        finish(i, own, late[size_t(k)]);
      }
    });
  }
  if (exceeded()) return false;

  // Room for all at once: the lists of a stack of copies run to millions of records.
  long long found = 0;
  for (const Block& block : blocks) found += block.m_found.m_records.getSize();
  for (const Found& later : late) found += later.m_records.getSize();
  records.reserve(int(std::min<long long>(INT_MAX, records.getSize() + found)));
  size_t next = 0;
  for (const Block& block : blocks) {
    const Found& found = block.m_found;
    int r = 0, c = 0;
    for (const PutOff& p : block.m_putOff) {
      records.append(found.m_records.begin() + r, p.m_records - r);
      coincidentVertices.append(found.m_coincident.begin() + c, p.m_coincident - c);
      r = p.m_records;
      c = p.m_coincident;
      const Found& later = late[next++];
      records.append(later.m_records.begin(), later.m_records.getSize());
      coincidentVertices.append(later.m_coincident.begin(), later.m_coincident.getSize());
    }
    records.append(found.m_records.begin() + r, found.m_records.getSize() - r);
    coincidentVertices.append(found.m_coincident.begin() + c, found.m_coincident.getSize() - c);
  }
  return true;
}

}  // namespace

KitRef<hkpSimpleMeshShape> wrapGeometryInSimpleMesh(const hkGeometry& geometry) {
  KitRef<hkpSimpleMeshShape> mesh(new hkpSimpleMeshShape(hkDefaultConvexRadius));
  mesh->m_vertices = geometry.m_vertices;
  mesh->m_triangles.setSize(geometry.m_triangles.getSize());
  for (int i = 0; i < geometry.m_triangles.getSize(); ++i) {
    const hkGeometry::Triangle& t = geometry.m_triangles[i];
    hkpSimpleMeshShape::Triangle& s = mesh->m_triangles[i];
    s.m_a = t.m_a;
    s.m_b = t.m_b;
    s.m_c = t.m_c;
  }
  return mesh;
}

void findTJunctions(const hkGeometry& geometry, hkArray<TJunctionRecord>& records,
                    hkArray<hkVector4>& coincidentVertices, float tolerance, float weldTolerance,
                    TJunctionTreeBuilder buildTree) {
  bool anyTriangle = false;
  for (const hkGeometry::Triangle& t : geometry.m_triangles) {
    if (!isTriangleDegenerate(geometry.m_vertices[t.m_a], geometry.m_vertices[t.m_b],
                              geometry.m_vertices[t.m_c], hkDegenerateTriangleTolerance)) {
      anyTriangle = true;
      break;
    }
  }
  if (!anyTriangle) return;

  const KitRef<hkpSimpleMeshShape> mesh(wrapGeometryInSimpleMesh(geometry));
  const KitRef<hkpBvTreeShape> tree = buildTree ? buildTree(*mesh) : KitRef<hkpBvTreeShape>();
  // Without a tree (no code could be compiled) there is nothing to ask.
  if (tree) scanTJunctionVertices(*mesh, *tree, records, coincidentVertices, tolerance, weldTolerance);
}

void scanTJunctionVertices(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree,
                           hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices,
                           float tolerance, float weldTolerance, const TJunctionSearchLimits& limits) {
  std::vector<int> runHead;
  linkVerticesAtOnePosition(mesh.m_vertices, runHead);
  SearchBudget budget(limits);
  if (VertexSearch(mesh, tree, runHead, tolerance, weldTolerance, {INT_MAX, INT_MAX}, &budget)
          .run(records, coincidentVertices))
    return;
  VertexSearch(mesh, tree, runHead, tolerance, weldTolerance, {limits.m_boundedKeys, limits.m_freeRecords}, nullptr)
      .run(records, coincidentVertices);
}
