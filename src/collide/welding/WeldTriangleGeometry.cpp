/*
 * Works out the per-triangle values the welding reuses: a unit normal from two consecutive edges,
 * unit edge directions, and five half-spaces around the triangle widened by a margin.
 */
#include "collide/welding/WeldTriangleGeometry.h"

#include "kit/hkCheck.h"

hkVector4 WeldTriangleGeometry::triangleNormal(const hkVector4& a, const hkVector4& b, const hkVector4& c) {
  hkVector4 ab, bc, n;
  ab.setSub(b, a);
  bc.setSub(c, b);
  n.setCross(ab, bc);
  n.normalize3();
  return n;
}

hkVector4 WeldTriangleGeometry::edgeDirection(const hkVector4* corners, int j) {
  HK_CHECK(j >= 0 && j < 3);
  hkVector4 direction;
  direction.setSub(corners[(j + 1) % 3], corners[j]);
  direction.normalize3();
  return direction;
}

void WeldTriangleGeometry::prismPlanes(const hkVector4* corners, const hkVector4& nW, float margin,
                                       PrismPlanes& out) {
  // Face plane: p is outside once nW·(p - corners[0]) reaches the margin; the back face mirrors
  // this on the other side of the triangle's plane.
  const double m = margin;
  const float faceDot = nW.dot3(corners[0]);
  out.m_normals[0] = nW;
  out.m_offsets[0] = float(-m - double(faceDot));
  out.m_normals[1].setNeg(nW);
  out.m_offsets[1] = float(-m + double(faceDot));
  // Edge planes point away from a counter-clockwise w.
  for (int i = 0; i < 3; ++i) {
    const hkVector4& from = corners[i];
    const hkVector4& to = corners[(i + 1) % 3];
    hkVector4 side, outward;
    side.setSub(to, from);
    outward.setCross(side, nW);
    outward.normalize3();
    out.m_normals[2 + i] = outward;
    // A point is outside this edge plane once it lies at least the margin beyond the edge's line,
    // measured along outward.
    out.m_offsets[2 + i] = float(-m - double(outward.dot3(from)));
  }
}
