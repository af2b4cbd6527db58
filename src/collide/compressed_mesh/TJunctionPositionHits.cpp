#include "collide/compressed_mesh/TJunctionPositionHits.h"

#include <algorithm>

#include "collide/compressed_mesh/TJunctionClassification.h"

TJunctionHitCorners::CornerSet TJunctionHitCorners::cornerSet(int a, int b, int c) {
  int v[3] = {a, b, c};
  std::sort(v, v + 3);
  CornerSet s = {{v[0], -1, -1}};
  int n = 1;
  for (int k = 1; k < 3; ++k)
    if (v[k] != s.m_v[n - 1]) s.m_v[n++] = v[k];
  return s;
}

void TJunctionHitCorners::prepare(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hits) const {
  if (hits.getSize() <= SCAN_LIMIT || m_prepared) return;
  m_prepared = true;
  m_sets.reserve(size_t(hits.getSize()));
  for (const hkpShapeKey key : hits) {
    if (key >= hkUint32(mesh.m_triangles.getSize())) continue;
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
    m_sets.push_back(cornerSet(t.m_a, t.m_b, t.m_c));
  }
  std::sort(m_sets.begin(), m_sets.end());
  m_sets.erase(std::unique(m_sets.begin(), m_sets.end(),
                           [](const CornerSet& x, const CornerSet& y) { return !(x < y) && !(y < x); }),
               m_sets.end());
}

bool TJunctionHitCorners::anyWithCorners(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hits,
                                         int vertex, int edgeStart, int edgeEnd) const {
  if (hits.getSize() <= SCAN_LIMIT) return hasHitTriangleWithCorners(mesh, hits, vertex, edgeStart, edgeEnd);
  prepare(mesh, hits);
  // A triangle qualifies when its distinct corners are one of the non-empty subsets of the three.
  const int named[3] = {vertex, edgeStart, edgeEnd};
  for (int mask = 1; mask < 8; ++mask) {
    int v[3];
    int n = 0;
    for (int k = 0; k < 3; ++k)
      if (mask & (1 << k)) v[n++] = named[k];
    while (n < 3) {
      v[n] = v[n - 1];
      ++n;
    }
    if (std::binary_search(m_sets.begin(), m_sets.end(), cornerSet(v[0], v[1], v[2]))) return true;
  }
  return false;
}

void TJunctionPositionHits::classify(const hkpSimpleMeshShape& mesh, const hkVector4& p, float tolerance,
                                     float weldTolerance) {
  m_outcomes.resize(size_t(m_keys.getSize()));
  for (int k = 0; k < m_keys.getSize(); ++k) {
    int& outcome = m_outcomes[size_t(k)];
    const hkpShapeKey key = m_keys[k];
    if (key >= hkUint32(mesh.m_triangles.getSize())) {
      outcome = OUTCOME_NO_TRIANGLE;
      continue;
    }
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
    const hkVector4& a = mesh.m_vertices[t.m_a];
    const hkVector4& b = mesh.m_vertices[t.m_b];
    const hkVector4& c = mesh.m_vertices[t.m_c];
    if (isCoincidentVertex(p, a, weldTolerance) || isCoincidentVertex(p, b, weldTolerance) ||
        isCoincidentVertex(p, c, weldTolerance)) {
      outcome = OUTCOME_COINCIDENT;
      ++m_coincident;
      continue;
    }
    outcome = classifyPointOnTriangle(p, a, b, c, tolerance);
    if (outcome != TJunctionRecord::KIND_NONE) m_candidates.push_back(k);
  }
}
