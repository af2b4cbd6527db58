#pragma once

#include "kit/hkCheck.h"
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

  const hkVector4& getVertex(int i) const {
    HK_CHECK(i >= 0 && i < 3);
    return (&m_vertexA)[i];
  }
  hkVector4& getVertex(int i) {
    HK_CHECK(i >= 0 && i < 3);
    return (&m_vertexA)[i];
  }
  void setVertex(int i, const hkVector4& v) { getVertex(i) = v; }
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
    const float p[3] = {dot3(a, direction), dot3(b, direction), dot3(c, direction)};
    const float* v = p[0] > p[1] && p[0] > p[2] ? a : p[1] < p[2] ? c : b;
    return float(double(supportProjection(v, direction)) + radius);
  }
  // max = maximumProjection along direction and min = -maximumProjection along its negation, each
  // as that function rounds it. The negated direction's dot products are those of the direction
  // negated (only the sign of an exact zero can differ, which a radius other than 0 hides), so one
  // set of dot products serves both ends.
  static void projectionExtent(const float* a, const float* b, const float* c, float radius,
                               const hkVector4& direction, float& min, float& max) {
    if (radius == 0.0f) {
      hkVector4 negated;
      negated.setNeg(direction);
      max = maximumProjection(a, b, c, radius, direction);
      min = -maximumProjection(a, b, c, radius, negated);
      return;
    }
    const float p[3] = {dot3(a, direction), dot3(b, direction), dot3(c, direction)};
    const float* top = p[0] > p[1] && p[0] > p[2] ? a : p[1] < p[2] ? c : b;
    // The negation's support test with its comparisons turned round.
    const float* bottom = p[0] < p[1] && p[0] < p[2] ? a : p[1] > p[2] ? c : b;
    max = float(double(supportProjection(top, direction)) + radius);
    min = -float(double(-supportProjection(bottom, direction)) + radius);
  }

  // projectionExtent along the unit axis `axis` (direction component 1, the others 0) for finite
  // corners and a radius other than 0: each dot product is then the corner's coordinate, give or
  // take the sign of a zero, which the radius hides.
  static void axisProjectionExtent(const float* a, const float* b, const float* c, float radius, int axis,
                                   float& min, float& max) {
    const float p0 = a[axis], p1 = b[axis], p2 = c[axis];
    const float top = p0 > p1 && p0 > p2 ? p0 : p1 < p2 ? p2 : p1;
    const float bottom = p0 < p1 && p0 < p2 ? p0 : p1 > p2 ? p2 : p1;
    max = float(double(top) + radius);
    min = -float(double(-bottom) + radius);
  }
  // The unit axis (0, 1, 2) the direction is, or -1.
  static int unitAxis(const hkVector4& d) {
    for (int axis = 0; axis < 3; ++axis) {
      if (d(axis) == 1.0f && d((axis + 1) % 3) == 0.0f && d((axis + 2) % 3) == 0.0f) return axis;
    }
    return -1;
  }

  float m_radius;
  hkUint16 m_weldingInfo;
  hkpWeldingUtility::WeldingType m_weldingType;
  bool m_isExtruded = false;
  hkVector4 m_vertexA;
  hkVector4 m_vertexB;
  hkVector4 m_vertexC;
  hkVector4 m_extrusion;

 private:
  static float dot3(const float* v, const hkVector4& d) {
    return float(double(v[0]) * d.x + double(v[1]) * d.y + double(v[2]) * d.z);
  }
  // The support vertex's projection, its products summed y, x, z.
  static float supportProjection(const float* v, const hkVector4& d) {
    return float(double(v[1]) * d.y + double(v[0]) * d.x + double(v[2]) * d.z);
  }
};
