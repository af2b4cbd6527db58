/*
 * Geometric predicates used to classify T-junctions. Distances take float differences with the
 * root taken in double. CoincidenceTest turns a weld tolerance into the largest squared distance
 * that still passes, found by bisecting float bit patterns. classifyPointOnTriangle first tests
 * the three edges, then whether the point lies on the face. hasHitTriangleWithCorners looks for a
 * hit triangle built only from the given vertices.
 */
#include "collide/compressed_mesh/TJunctionClassification.h"

#include <cstring>
#include <limits>

#include "kit/hkMath.h"

namespace {

// |p - q| with the differences and the sum of squares rounded to float, the root in double.
float distance(const hkVector4& p, const hkVector4& q) {
  const float dx = p.x - q.x;
  const float dy = p.y - q.y;
  const float dz = p.z - q.z;
  // The sum of squares is formed in double and rounded to float before the root.
  return hkMath::sqrt(float(double(dx) * dx + double(dy) * dy + double(dz) * dz));
}

// p - q over x, y, z, each lane rounded; w 0.
hkVector4 difference(const hkVector4& p, const hkVector4& q) {
  return hkVector4(p.x - q.x, p.y - q.y, p.z - q.z, 0.0f);
}

}  // namespace

void normalizeOrZero(hkVector4& n) {
  const float nn = n.lengthSquared3();
  if (nn == 0.0f) {
    n.setZero();
  } else {
    const double inv = 1.0 / double(hkMath::sqrt(nn));
    n.set(float(n.x * inv), float(n.y * inv), float(n.z * inv), 0.0f);
  }
}

CoincidenceTest::CoincidenceTest(float weldTolerance) {
  auto passes = [weldTolerance](hkUint32 bits) {
    float square;
    std::memcpy(&square, &bits, 4);
    return hkMath::sqrt(square) <= weldTolerance;
  };
  // Bit patterns of non-negative floats, 0 to infinity, ascend with their values.
  hkUint32 lo = 0, hi = 0x7F800000u;
  // Not even a zero distance passes (a negative or NaN tolerance), so -1 marks that nothing
  // passes.
  if (!passes(lo)) {
    m_largestSquare = -1.0f;
    return;
  }
  if (passes(hi)) {
    m_largestSquare = std::numeric_limits<float>::infinity();
    return;
  }
  // Bisection over about 2^31 patterns takes at most 31 steps and leaves lo as the largest passing
  // square. For a tolerance of 1, square 1 passes, so the result is at least 1.
  while (hi - lo > 1) {  // passes(lo), !passes(hi)
    const hkUint32 mid = lo + (hi - lo) / 2;
    (passes(mid) ? lo : hi) = mid;
  }
  std::memcpy(&m_largestSquare, &lo, 4);
}

bool isCoincidentVertex(const hkVector4& p, const hkVector4& q, float weldTolerance) {
  // Exact equality first: infinite coordinates make the distance NaN, which would otherwise never
  // pass.
  if (p.equals4(q)) return true;
  return distance(p, q) <= weldTolerance;
}

int classifyPointOnTriangle(const hkVector4& p, const hkVector4& a, const hkVector4& b, const hkVector4& c,
                            float tolerance) {
  const double tol = tolerance;
  const float dPA = distance(p, a);
  const float dPB = distance(p, b);
  const float dPC = distance(p, c);

  const float dAB = distance(b, a);
  // p lies on edge AB when |PA|+|PB| exceeds |AB| by less than the tolerance. For a=(0,0,0),
  // b=(2,0,0) and p=(1,0,0), the excess is 0, so this gives AB. Edges are tried AB, BC, CA, and
  // the first match wins.
  if (dAB > dPA && dAB > dPB && tol > (double(dPA) + dPB) - dAB) return TJunctionRecord::KIND_EDGE_AB;
  const float dBC = distance(c, b);
  if (dBC > dPB && dBC > dPC && tol > (double(dPB) + dPC) - dBC) return TJunctionRecord::KIND_EDGE_BC;
  const float dCA = distance(a, c);
  if (dCA > dPC && dCA > dPA && tol > (double(dPA) + dPC) - dCA) return TJunctionRecord::KIND_EDGE_CA;

  const hkVector4 ab = difference(b, a);
  const hkVector4 bc = difference(c, b);
  const hkVector4 ca = difference(a, c);
  hkVector4 n;
  n.setCross(ab, bc);
  normalizeOrZero(n);

  const hkVector4 pa = difference(p, a);
  const hkVector4 pb = difference(p, b);
  const hkVector4 pc = difference(p, c);
  // Written negated so a NaN distance from the plane also gives KIND_NONE.
  if (!(hkMath::fabs(n.dot3(pa)) <= tolerance)) return TJunctionRecord::KIND_NONE;
  hkVector4 e;
  e.setCross(pa, ab);
  // Each cross product is dotted with the normal. This value is negative when p is on the inner
  // side of that edge, so p must be inside all three edges within the tolerance.
  if (!(n.dot3(e) < tolerance)) return TJunctionRecord::KIND_NONE;
  e.setCross(pb, bc);
  if (!(n.dot3(e) < tolerance)) return TJunctionRecord::KIND_NONE;
  e.setCross(pc, ca);
  if (!(n.dot3(e) < tolerance)) return TJunctionRecord::KIND_NONE;
  return TJunctionRecord::KIND_FACE;
}

bool hasHitTriangleWithCorners(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hitKeys,
                               int vertex, int edgeStart, int edgeEnd) {
  auto named = [&](int v) { return v == vertex || v == edgeStart || v == edgeEnd; };
  for (const hkpShapeKey key : hitKeys) {
    // Keys beyond the triangle array are skipped rather than read.
    if (key >= hkUint32(mesh.m_triangles.getSize())) continue;
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
    // Matches when every corner is one of the three named vertices, a repeated vertex included.
    if (named(t.m_a) && named(t.m_b) && named(t.m_c)) return true;
  }
  return false;
}
