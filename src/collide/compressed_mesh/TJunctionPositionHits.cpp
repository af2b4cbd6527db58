/*
 * Judges the triangles hit by one box query against a vertex position and turns them into that
 * vertex's T-junction records. classify gives each hit an outcome (own triangle, no triangle,
 * coincident corner, or a kind from classifyPointOnTriangle) and keeps index lists of candidates,
 * coincident hits and joinable hits. appendRecords and isCoincident then only read those lists.
 * For a run of vertices (asking -1), joinedToEdge goes through TJunctionHitCorners. Above
 * SCAN_LIMIT hits, TJunctionHitCorners builds a sorted array of corner sets in mutable members on
 * first use, so prepare must run before several threads share one hits object.
 */
#include "collide/compressed_mesh/TJunctionPositionHits.h"

#include <algorithm>

#include "collide/compressed_mesh/TJunctionClassification.h"

namespace {

bool hasCorner(const hkpSimpleMeshShape::Triangle& t, int v) {
  return v == t.m_a || v == t.m_b || v == t.m_c;
}

}  // namespace

// Sorting and dropping repeats makes equal corner sets compare equal whatever the order or
// duplication of corners; for example (7, 3, 7) gives {3, 7, -1}.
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
  // Up to SCAN_LIMIT hits are scanned instead, so no set is built. m_prepared keeps the build to
  // one until clear().
  if (hits.getSize() <= SCAN_LIMIT || m_prepared) return;
  m_prepared = true;
  m_sets.reserve(size_t(hits.getSize()));
  for (const hkpShapeKey key : hits) {
    if (key >= hkUint32(mesh.m_triangles.getSize())) continue;
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
    m_sets.push_back(cornerSet(t.m_a, t.m_b, t.m_c));
  }
  std::sort(m_sets.begin(), m_sets.end());
  // CornerSet has only operator<, so two sets count as equal when neither is less.
  m_sets.erase(std::unique(m_sets.begin(), m_sets.end(),
                           [](const CornerSet& x, const CornerSet& y) { return !(x < y) && !(y < x); }),
               m_sets.end());
}

void TJunctionHitCorners::clear() {
  m_sets.clear();
  m_prepared = false;
}

bool TJunctionHitCorners::anyWithCorners(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hits,
                                         int vertex, int edgeStart, int edgeEnd) const {
  if (hits.getSize() <= SCAN_LIMIT) return hasHitTriangleWithCorners(mesh, hits, vertex, edgeStart, edgeEnd);
  prepare(mesh, hits);
  // A triangle qualifies when its distinct corners are one of the non-empty subsets of the three.
  const int named[3] = {vertex, edgeStart, edgeEnd};
  // The masks 1 to 7 name the seven non-empty subsets of the three vertices. Padding with the last
  // member lets cornerSet collapse them; for example, mask 5 gives (vertex, edgeEnd, edgeEnd),
  // looked up as {min, max, -1}.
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

int TJunctionPositionHits::judge(const hkpSimpleMeshShape& mesh, const hkVector4& p, hkpShapeKey key,
                                 float tolerance, const CoincidenceTest& coincident) {
  if (key >= hkUint32(mesh.m_triangles.getSize())) return OUTCOME_NO_TRIANGLE;
  const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
  const hkVector4& a = mesh.m_vertices[t.m_a];
  const hkVector4& b = mesh.m_vertices[t.m_b];
  const hkVector4& c = mesh.m_vertices[t.m_c];
  // Coincidence is tested before position, so a corner within the weld tolerance gives
  // OUTCOME_COINCIDENT rather than an edge or face kind.
  if (coincident(p, a) || coincident(p, b) || coincident(p, c)) return OUTCOME_COINCIDENT;
  return classifyPointOnTriangle(p, a, b, c, tolerance);
}

void TJunctionPositionHits::classify(const hkpSimpleMeshShape& mesh, const hkVector4& p, int asking,
                                     float tolerance, const CoincidenceTest& coincident) {
  m_asking = asking;
  m_outcomes.setSize(m_keys.getSize());
  for (int k = 0; k < m_keys.getSize(); ++k) {
    const hkpShapeKey key = m_keys[k];
    int outcome = OUTCOME_NO_TRIANGLE;
    // With asking -1, nothing is marked own or joinable; every hit is judged.
    if (asking >= 0 && key < hkUint32(mesh.m_triangles.getSize())) {
      const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
      // A triangle whose corners are among the vertex and an edge's two ends either has the
      // vertex as a corner or repeats one of the ends.
      if (hasCorner(t, asking) || t.m_a == t.m_b || t.m_b == t.m_c || t.m_c == t.m_a) m_joinable.pushBack(k);
      if (hasCorner(t, asking)) outcome = OUTCOME_OWN;
    }
    if (outcome != OUTCOME_OWN) outcome = judge(mesh, p, key, tolerance, coincident);
    m_outcomes[k] = hkInt8(outcome);
    if (outcome == OUTCOME_COINCIDENT) m_coincident.pushBack(k);
    // Negative outcomes and KIND_NONE never become candidates.
    if (outcome > TJunctionRecord::KIND_NONE) m_candidates.pushBack(k);
  }
}

void TJunctionPositionHits::clear() {
  m_keys.clear();
  m_outcomes.clear();
  m_candidates.clear();
  m_coincident.clear();
  m_joinable.clear();
  m_corners.clear();
  m_asking = -1;
}

bool TJunctionPositionHits::joinedToEdge(const hkpSimpleMeshShape& mesh, int i, int edgeStart, int edgeEnd) const {
  // For a run, m_joinable stays empty, so the question goes through the corner sets of all hits.
  if (m_asking < 0) return m_corners.anyWithCorners(mesh, m_keys, i, edgeStart, edgeEnd);
  auto named = [&](int v) { return v == i || v == edgeStart || v == edgeEnd; };
  for (const int k : m_joinable) {
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(m_keys[k])];
    if (named(t.m_a) && named(t.m_b) && named(t.m_c)) return true;
  }
  return false;
}

int TJunctionPositionHits::appendRecords(const hkpSimpleMeshShape& mesh, int i, int maxRecords,
                                         hkArray<TJunctionRecord>& records) const {
  int appended = 0;
  for (const int k : m_candidates) {
    if (appended >= maxRecords) break;
    const hkpShapeKey key = m_keys[k];
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
    // For a run, hits were judged without excluding i's own triangles, so they are dropped here.
    if (hasCorner(t, i)) continue;
    const int kind = m_outcomes[k];
    if (kind != TJunctionRecord::KIND_FACE) {
      const int ends[3] = {t.m_a, t.m_b, t.m_c};
      // The kind picks the edge: 1 gives ends 0 and 1 (A-B), 2 gives 1 and 2 (B-C), 3 gives 2 and
      // 0 (C-A) through kind % 3.
      if (joinedToEdge(mesh, i, ends[kind - 1], ends[kind % 3])) continue;
    }
    TJunctionRecord& r = records.expandOne();
    r.m_position = mesh.m_vertices[i];
    r.m_vertexIndex = i;
    r.m_triangleIndex = int(key);
    r.m_kind = kind;
    r.m_cornerA = mesh.m_vertices[t.m_a];
    r.m_cornerB = mesh.m_vertices[t.m_b];
    r.m_cornerC = mesh.m_vertices[t.m_c];
    ++appended;
  }
  return appended;
}

bool TJunctionPositionHits::isCoincident(const hkpSimpleMeshShape& mesh, int i) const {
  // The hits that have i as a corner are few (its own triangles), so this ends soon.
  for (const int k : m_coincident)
    if (!hasCorner(mesh.m_triangles[int(m_keys[k])], i)) return true;
  return false;
}
