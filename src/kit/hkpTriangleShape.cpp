#include "kit/hkpTriangleShape.h"

void hkpTriangleShape::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const {
  hkVector4 placed[3];
  for (int i = 0; i < 3; ++i) placed[i] = localToWorld.transformPosition(getVertex(i));
  hkAabbUtil::calcPointsAabb(placed, 3, out);
  const float widen = float(double(m_radius) + tolerance);
  hkVector4 margin(widen, widen, widen, 0.0f);
  out.m_min.sub(margin);
  out.m_max.add(margin);
}

float hkpTriangleShape::getMaximumProjection(const hkVector4& d) const {
  const float p0 = m_vertexA.dot3(d), p1 = m_vertexB.dot3(d), p2 = m_vertexC.dot3(d);
  const hkVector4* v;
  if (p0 > p1 && p0 > p2)
    v = &m_vertexA;
  else if (p1 < p2)
    v = &m_vertexC;
  else
    v = &m_vertexB;
  float proj = float(double(v->y) * d.y + double(v->x) * d.x + double(v->z) * d.z);
  float result = float(double(proj) + m_radius);
  if (m_isExtruded) {
    float e = m_extrusion.dot3(d);
    if (e > 0.0f) result = float(double(result) + e);
  }
  return result;
}
