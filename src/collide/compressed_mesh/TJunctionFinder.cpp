#include "collide/compressed_mesh/TJunctionFinder.h"

#include <algorithm>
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

constexpr int kInplaceKeys = 128;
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

// For every vertex stored at the same position (all bits) as another: the first vertex of that
// position (runHead) and the next one after it (nextInRun, -1 for the last). Vertices alone at
// their position have runHead -1; both lists stay empty when no position repeats.
void linkVerticesAtOnePosition(const hkArray<hkVector4>& vertices, std::vector<int>& runHead,
                               std::vector<int>& nextInRun) {
  const int n = vertices.getSize();
  std::vector<std::pair<PositionBits, int>> order(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) order[size_t(i)] = {positionBits(vertices[i]), i};
  std::sort(order.begin(), order.end());
  for (size_t s = 0; s < order.size();) {
    size_t e = s + 1;
    while (e < order.size() && order[e].first == order[s].first) ++e;
    if (e - s > 1) {
      if (runHead.empty()) {
        runHead.assign(size_t(n), -1);
        nextInRun.assign(size_t(n), -1);
      }
      for (size_t k = s; k < e; ++k) {
        runHead[size_t(order[k].second)] = order[s].second;
        if (k + 1 < e) nextInRun[size_t(order[k].second)] = order[k + 1].second;
      }
    }
    s = e;
  }
}

// Appends the record of vertex i on the hit triangle `key`, unless for an edge a hit triangle
// already joins the vertex to that edge.
void appendRecordUnlessJoined(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& keys,
                              const TJunctionHitCorners& corners, int i, hkpShapeKey key, int kind,
                              hkArray<TJunctionRecord>& records) {
  const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
  if (kind != TJunctionRecord::KIND_FACE) {
    const int ends[3] = {t.m_a, t.m_b, t.m_c};
    if (corners.anyWithCorners(mesh, keys, i, ends[kind - 1], ends[kind % 3])) return;
  }
  TJunctionRecord& r = records.expandOne();
  r.m_position = mesh.m_vertices[i];
  r.m_vertexIndex = i;
  r.m_triangleIndex = int(key);
  r.m_kind = kind;
  r.m_cornerA = mesh.m_vertices[t.m_a];
  r.m_cornerB = mesh.m_vertices[t.m_b];
  r.m_cornerC = mesh.m_vertices[t.m_c];
}

// The keys of the triangles whose box may hold the vertex.
void queryVertex(const hkpBvTreeShape& tree, const hkVector4& p, float tolerance,
                 hkArray<hkpShapeKey>& keys) {
  hkAabb box;
  for (int c = 0; c < 4; ++c) {
    const double v = clampCoordinate(p(c));
    box.m_min(c) = float(v - tolerance);
    box.m_max(c) = float(v + tolerance);
  }
  tree.queryKeysInAabb(box, keys);
}

// The search of one vertex through the hits of its box, hit by hit.
void scanHits(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& keys, int i, float tolerance,
              float weldTolerance, hkArray<TJunctionRecord>& records,
              hkArray<hkVector4>& coincidentVertices) {
  const hkVector4& p = mesh.m_vertices[i];
  TJunctionHitCorners corners;
  bool coincident = false;
  for (int k = 0; k < keys.getSize(); ++k) {
    const hkpShapeKey key = keys[k];
    if (key >= hkUint32(mesh.m_triangles.getSize())) continue;
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
    if (i == t.m_a || i == t.m_b || i == t.m_c) continue;
    const hkVector4& a = mesh.m_vertices[t.m_a];
    const hkVector4& b = mesh.m_vertices[t.m_b];
    const hkVector4& c = mesh.m_vertices[t.m_c];
    if (isCoincidentVertex(p, a, weldTolerance) || isCoincidentVertex(p, b, weldTolerance) ||
        isCoincidentVertex(p, c, weldTolerance)) {
      coincident = true;
      continue;
    }
    const int kind = classifyPointOnTriangle(p, a, b, c, tolerance);
    if (kind == TJunctionRecord::KIND_NONE) continue;
    appendRecordUnlessJoined(mesh, keys, corners, i, key, kind, records);
  }
  if (coincident) coincidentVertices.pushBack(p);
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
                           float tolerance, float weldTolerance) {
  const int numVertices = mesh.m_vertices.getSize();
  // Vertices stored at one position ask the same box and get the same hits. Where those are many
  // (copies of triangles), they are classified once, for the run's first vertex, and serve every
  // vertex of the run; a run with few hits is searched vertex by vertex, which keeps nothing. The
  // kept runs are worked out first: the search only reads them.
  std::vector<int> runHead, nextInRun;
  linkVerticesAtOnePosition(mesh.m_vertices, runHead, nextInRun);
  std::vector<std::unique_ptr<TJunctionPositionHits>> kept;  // by the run's first vertex
  std::vector<int> ownCoincident;  // per vertex of a kept run: coincident hits that have it as a corner
  if (!runHead.empty()) {
    kept.resize(size_t(numVertices));
    ownCoincident.assign(size_t(numVertices), 0);
    Parallel::forRange(numVertices, kVerticesPerBlock, [&](int begin, int end) {
      for (int head = begin; head < end; ++head) {
        if (runHead[size_t(head)] != head) continue;
        hkInplaceArray<hkpShapeKey, kInplaceKeys> keys;
        queryVertex(tree, mesh.m_vertices[head], tolerance, keys);
        if (keys.getSize() <= TJunctionHitCorners::SCAN_LIMIT) continue;
        std::unique_ptr<TJunctionPositionHits> hits(new TJunctionPositionHits);
        hits->keys() = keys;
        hits->classify(mesh, mesh.m_vertices[head], tolerance, weldTolerance);
        hits->corners().prepare(mesh, hits->keys());
        // Each run counts only its own vertices.
        for (int k = 0; k < hits->keys().getSize(); ++k) {
          if (hits->outcome(k) != TJunctionPositionHits::OUTCOME_COINCIDENT) continue;
          const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(hits->keys()[k])];
          const int corners[3] = {t.m_a, t.m_b, t.m_c};
          for (int c = 0; c < 3; ++c) {
            const int v = corners[c];
            const bool repeated = (c > 0 && v == corners[0]) || (c > 1 && v == corners[1]);
            if (!repeated && v >= 0 && v < numVertices && runHead[size_t(v)] == head)
              ++ownCoincident[size_t(v)];
          }
        }
        kept[size_t(head)] = std::move(hits);
      }
    });
  }

  // Vertices are searched in blocks in parallel, each block into lists of its own; the lists are
  // joined in vertex order afterwards.
  struct Block {
    hkArray<TJunctionRecord> records;
    hkArray<hkVector4> coincident;
  };
  Parallel::forBlocksJoined<Block>(
      numVertices, kVerticesPerBlock,
      [&](int begin, int end, Block& block) {
        for (int i = begin; i < end; ++i) {
          const hkVector4& p = mesh.m_vertices[i];
          const int head = runHead.empty() ? -1 : runHead[size_t(i)];
          const TJunctionPositionHits* hits = head >= 0 ? kept[size_t(head)].get() : nullptr;
          if (hits == nullptr) {
            hkInplaceArray<hkpShapeKey, kInplaceKeys> keys;
            queryVertex(tree, p, tolerance, keys);
            scanHits(mesh, keys, i, tolerance, weldTolerance, block.records, block.coincident);
            continue;
          }
          for (const int k : hits->candidates()) {
            const hkpShapeKey key = hits->keys()[k];
            const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
            if (i == t.m_a || i == t.m_b || i == t.m_c) continue;
            appendRecordUnlessJoined(mesh, hits->keys(), hits->corners(), i, key, hits->outcome(k),
                                     block.records);
          }
          // Coincident with a corner of a hit that the vertex itself is not a corner of.
          if (hits->coincidentHits() > ownCoincident[size_t(i)]) block.coincident.pushBack(p);
        }
      },
      [&](const Block& block) {
        records.append(block.records.getData(), block.records.getSize());
        coincidentVertices.append(block.coincident.getData(), block.coincident.getSize());
      });
}
