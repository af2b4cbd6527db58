#pragma once

#include "kit/hkpShape.h"
#include "kit/hkpWeldingUtility.h"

// One triangle with a convex radius, its welding code and welding type.
class hkpTriangleShape : public hkpShape {
 public:
  explicit hkpTriangleShape(float radius = hkDefaultConvexRadius, hkUint16 weldingInfo = 0,
                            hkpWeldingUtility::WeldingType weldingType = hkpWeldingUtility::WELDING_TYPE_NONE)
      : hkpShape(HK_SHAPE_TRIANGLE),
        m_radius(radius),
        m_weldingInfo(weldingInfo),
        m_weldingType(weldingType) {}

  const hkVector4& getVertex(int i) const { return (&m_vertexA)[i]; }
  hkVector4& getVertex(int i) { return (&m_vertexA)[i]; }
  void setVertex(int i, const hkVector4& v) { (&m_vertexA)[i] = v; }
  const hkVector4* getVertices() const { return &m_vertexA; }

  bool isConvex() const override { return true; }
  // Box of the three placed vertices widened by radius and tolerance (w 0).
  void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
  // Support vertex along d (vertex 0 when strictly above both others, else 2 when vertex 1 is below
  // vertex 2, else 1), projected as y*dy + x*dx + z*dz in double, rounded, plus the radius.
  float getMaximumProjection(const hkVector4& direction) const override;
  // The same for corners given as x, y, z triples, without extrusion.
  static float maximumProjection(const float* a, const float* b, const float* c, float radius,
                                 const hkVector4& direction) {
    const hkVector4& d = direction;
    auto dot3 = [&d](const float* v) {
      return float(double(v[0]) * d.x + double(v[1]) * d.y + double(v[2]) * d.z);
    };
    const float p0 = dot3(a), p1 = dot3(b), p2 = dot3(c);
    const float* v;
    if (p0 > p1 && p0 > p2)
      v = a;
    else if (p1 < p2)
      v = c;
    else
      v = b;
    const float proj = float(double(v[1]) * d.y + double(v[0]) * d.x + double(v[2]) * d.z);
    return float(double(proj) + radius);
  }

  float m_radius;
  hkUint16 m_weldingInfo;
  hkpWeldingUtility::WeldingType m_weldingType;
  bool m_isExtruded = false;
  hkVector4 m_vertexA;
  hkVector4 m_vertexB;
  hkVector4 m_vertexC;
  hkVector4 m_extrusion;
};
