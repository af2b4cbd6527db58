/*
 * Places the three vertices to bound the triangle. The support projection is lengthened by the
 * extrusion.
 */
#include "kit/hkpTriangleShape.h"

void hkpTriangleShape::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const {
  hkVector4 placed[3];
  for (int i = 0; i < 3; ++i) placed[i] = localToWorld.transformPosition(getVertex(i));
  hkAabbUtil::calcPointsAabb(placed, 3, out);
  // The margin is applied to both corners of the box of the placed vertices.
  const float widen = float(double(m_radius) + tolerance);
  hkVector4 margin(widen, widen, widen, 0.0f);
  out.m_min.sub(margin);
  out.m_max.add(margin);
}

float hkpTriangleShape::getMaximumProjection(const hkVector4& d) const {
  float result = maximumProjection(&m_vertexA.x, &m_vertexB.x, &m_vertexC.x, m_radius, d);
  // The extrusion counts only when it points along d. For example, extrusion (0,0,2) adds 2 for d
  // = (0,0,1) and nothing for d = (0,0,-1).
  if (m_isExtruded) {
    float e = m_extrusion.dot3(d);
    if (e > 0.0f) result = float(double(result) + e);
  }
  return result;
}
