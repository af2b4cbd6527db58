// The T-junction search as written, for tests to hold the finder against: one query per vertex,
// every hit tested in order, the joining triangle looked for by a scan of the hits. The bounds
// make it the bounded search: the first maxKeys keys of each query, the first maxRecords records
// of each vertex.
#pragma once

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

#include "collide/compressed_mesh/TJunctionClassification.h"
#include "collide/compressed_mesh/TJunctionPositionHits.h"
#include "collide/compressed_mesh/TJunctionRecord.h"
#include "kit/hkAabb.h"
#include "kit/hkArray.h"
#include "kit/hkpBvTreeShape.h"
#include "kit/hkpSimpleMeshShape.h"

namespace tjunction_test {

struct ReferenceCounts {
  int joined = 0;  // records left out because a hit joins the vertex to the edge
  int joinedAmongMany = 0;  // those of them whose query brought more than the joining scan's limit
  long long keys = 0;  // keys of all queries
  int mostKeys = 0;  // keys of the largest query
  int mostRecords = 0;  // records of the vertex with the most
  std::vector<int> keysOfVertex;  // keys of each vertex's query
  std::vector<int> recordsOfVertex;  // records of each vertex
};

inline ReferenceCounts referenceScan(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree, float tol,
                                     float weld, hkArray<TJunctionRecord>& records,
                                     hkArray<hkVector4>& coincidentVertices, int maxKeys = INT_MAX,
                                     int maxRecords = INT_MAX) {
  ReferenceCounts counts;
  for (int i = 0; i < mesh.m_vertices.getSize(); ++i) {
    const hkVector4& p = mesh.m_vertices[i];
    hkAabb box;
    for (int c = 0; c < 4; ++c) {
      box.m_min(c) = float(double(p(c)) - tol);
      box.m_max(c) = float(double(p(c)) + tol);
    }
    hkArray<hkpShapeKey> keys;
    tree.queryKeysInAabb(box, keys);
    counts.keys += keys.getSize();
    counts.keysOfVertex.push_back(keys.getSize());
    if (keys.getSize() > counts.mostKeys) counts.mostKeys = keys.getSize();
    if (keys.getSize() > maxKeys) keys.setSize(maxKeys);
    bool coincident = false;
    int found = 0;
    for (const hkpShapeKey key : keys) {
      const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
      if (i == t.m_a || i == t.m_b || i == t.m_c) continue;
      const hkVector4& a = mesh.m_vertices[t.m_a];
      const hkVector4& b = mesh.m_vertices[t.m_b];
      const hkVector4& c = mesh.m_vertices[t.m_c];
      if (isCoincidentVertex(p, a, weld) || isCoincidentVertex(p, b, weld) || isCoincidentVertex(p, c, weld)) {
        coincident = true;
        continue;
      }
      const int kind = classifyPointOnTriangle(p, a, b, c, tol);
      if (kind == 0 || found == maxRecords) continue;
      const int corners[3] = {t.m_a, t.m_b, t.m_c};
      if (kind != 4 && hasHitTriangleWithCorners(mesh, keys, i, corners[kind - 1], corners[kind % 3])) {
        ++counts.joined;
        counts.joinedAmongMany += keys.getSize() > TJunctionHitCorners::SCAN_LIMIT;
        continue;
      }
      records.pushBack({p, i, int(key), kind, a, b, c});
      ++found;
    }
    if (found > counts.mostRecords) counts.mostRecords = found;
    counts.recordsOfVertex.push_back(found);
    if (coincident) coincidentVertices.pushBack(p);
  }
  return counts;
}

inline bool sameBits(const hkVector4& a, const hkVector4& b) {
  return std::memcmp(&a, &b, sizeof(hkVector4)) == 0;
}

// The first record that differs, or -1 when both lists hold the same records bit for bit.
inline int firstDifference(const hkArray<TJunctionRecord>& found, const hkArray<TJunctionRecord>& expected) {
  for (int k = 0; k < found.getSize() && k < expected.getSize(); ++k) {
    const TJunctionRecord& r = found[k];
    const TJunctionRecord& e = expected[k];
    if (r.m_vertexIndex != e.m_vertexIndex || r.m_triangleIndex != e.m_triangleIndex || r.m_kind != e.m_kind ||
        !sameBits(r.m_position, e.m_position) || !sameBits(r.m_cornerA, e.m_cornerA) ||
        !sameBits(r.m_cornerB, e.m_cornerB) || !sameBits(r.m_cornerC, e.m_cornerC))
      return k;
  }
  return found.getSize() == expected.getSize() ? -1 : std::min(found.getSize(), expected.getSize());
}

inline int firstDifference(const hkArray<hkVector4>& found, const hkArray<hkVector4>& expected) {
  for (int k = 0; k < found.getSize() && k < expected.getSize(); ++k)
    if (!sameBits(found[k], expected[k])) return k;
  return found.getSize() == expected.getSize() ? -1 : std::min(found.getSize(), expected.getSize());
}

}  // namespace tjunction_test
