#include "collide/compressed_mesh/TJunctionFinder.h"

#include <algorithm>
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

// The keys of the triangles whose box may hold the vertex.
void queryVertex(const hkpBvTreeShape& tree, const hkVector4& p, float tolerance, hkArray<hkpShapeKey>& keys) {
  hkAabb box;
  for (int c = 0; c < 4; ++c) {
    const double v = clampCoordinate(p(c));
    box.m_min(c) = float(v - tolerance);
    box.m_max(c) = float(v + tolerance);
  }
  tree.queryKeysInAabb(box, keys);
}

struct Found {
  hkArray<TJunctionRecord> m_records;
  hkArray<hkVector4> m_coincident;
};

// One search of every vertex.
class VertexSearch {
 public:
  VertexSearch(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree, const std::vector<int>& runHead,
               float tolerance, float weldTolerance)
      : m_mesh(mesh), m_tree(tree), m_runHead(runHead), m_tolerance(tolerance), m_coincident(weldTolerance) {}

  // Appends every vertex's records and, once, each coincident vertex, in vertex order.
  void run(hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices);

 private:
  void keepRuns();
  // The keys of vertex i's query, into `hits`.
  void query(int i, TJunctionPositionHits& hits) const;
  // The records of vertex i and whether it is coincident, from the hits of its position.
  void finish(int i, const TJunctionPositionHits& hits, Found& found) const;
  void searchBlock(int begin, int end, Found& found) const;

  const hkpSimpleMeshShape& m_mesh;
  const hkpBvTreeShape& m_tree;
  const std::vector<int>& m_runHead;
  const float m_tolerance;
  const CoincidenceTest m_coincident;
  // Vertices stored at one position ask the same box and get the same hits. Where those are many
  // (copies of triangles), they are judged once, for the run's first vertex, and serve every
  // vertex of the run; a run with few hits is searched vertex by vertex, which keeps nothing.
  std::vector<std::unique_ptr<TJunctionPositionHits>> m_kept;  // by the run's first vertex
};

void VertexSearch::query(int i, TJunctionPositionHits& hits) const {
  hits.clear();
  queryVertex(m_tree, m_mesh.m_vertices[i], m_tolerance, hits.keys());
}

void VertexSearch::finish(int i, const TJunctionPositionHits& hits, Found& found) const {
  hits.appendRecords(m_mesh, i, INT_MAX, found.m_records);
  if (hits.isCoincident(m_mesh, i)) found.m_coincident.pushBack(m_mesh.m_vertices[i]);
}

void VertexSearch::keepRuns() {
  if (m_runHead.empty()) return;
  const int numVertices = m_mesh.m_vertices.getSize();
  m_kept.resize(size_t(numVertices));
  Parallel::forRange(numVertices, kVerticesPerBlock, [&](int begin, int end) {
    for (int head = begin; head < end; ++head) {
      if (m_runHead[size_t(head)] != head) continue;
      std::unique_ptr<TJunctionPositionHits> hits(new TJunctionPositionHits);
      query(head, *hits);
      if (hits->keys().getSize() <= TJunctionHitCorners::SCAN_LIMIT) continue;
      hits->classify(m_mesh, m_mesh.m_vertices[head], -1, m_tolerance, m_coincident);
      hits->prepare(m_mesh);
      m_kept[size_t(head)] = std::move(hits);
    }
  });
}

void VertexSearch::searchBlock(int begin, int end, Found& found) const {
  TJunctionPositionHits own;
  for (int i = begin; i < end; ++i) {
    const int head = m_runHead.empty() ? -1 : m_runHead[size_t(i)];
    const TJunctionPositionHits* hits = head >= 0 ? m_kept[size_t(head)].get() : nullptr;
    if (hits == nullptr) {
      query(i, own);
      own.classify(m_mesh, m_mesh.m_vertices[i], i, m_tolerance, m_coincident);
      hits = &own;
    }
    finish(i, *hits, found);
  }
}

void VertexSearch::run(hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices) {
  keepRuns();
  // Vertices are searched in blocks in parallel, each block into lists of its own; the lists are
  // joined in vertex order afterwards.
  Parallel::forBlocksJoined<Found>(
      m_mesh.m_vertices.getSize(), kVerticesPerBlock,
      [&](int begin, int end, Found& found) { searchBlock(begin, end, found); },
      [&](const Found& found) {
        records.append(found.m_records.begin(), found.m_records.getSize());
        coincidentVertices.append(found.m_coincident.begin(), found.m_coincident.getSize());
      });
}

}  // namespace

hkpSimpleMeshShape* wrapGeometryInSimpleMesh(const hkGeometry& geometry) {
  hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(hkDefaultConvexRadius);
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
  const KitRef<hkpBvTreeShape> tree(buildTree ? buildTree(*mesh) : nullptr);
  // Without a tree (no code could be compiled) there is nothing to ask.
  if (tree) scanTJunctionVertices(*mesh, *tree, records, coincidentVertices, tolerance, weldTolerance);
}

void scanTJunctionVertices(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree,
                           hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices,
                           float tolerance, float weldTolerance) {
  std::vector<int> runHead;
  linkVerticesAtOnePosition(mesh.m_vertices, runHead);
  VertexSearch(mesh, tree, runHead, tolerance, weldTolerance).run(records, coincidentVertices);
}
