// What the welding works out of one triangle alone: its normal, its edge directions and the planes
// of its prism. The welding utility and its triangle cache both build on these.
#pragma once

#include "kit/hkVector4.h"

struct WeldTriangleGeometry {
  // The five planes that bound a triangle's prism widened by a margin: the face, the back face and
  // the three edge planes, each a normal and an offset (a point p is outside when
  // normal . p + offset >= 0).
  struct PrismPlanes {
    hkVector4 m_normals[5];
    float m_offsets[5];
  };

  // The welding looks at triangles with a larger tolerance than the mesh building does.
  static constexpr float DEGENERATE_TOLERANCE = 0.00001f;
  static constexpr float PRISM_MARGIN = 0.05f;

  // (b - a) x (c - b), normalised; zero when its squared length is 0.
  static hkVector4 triangleNormal(const hkVector4& a, const hkVector4& b, const hkVector4& c);
  // Direction of edge j (corner j to corner j + 1) of a triangle, normalised.
  static hkVector4 edgeDirection(const hkVector4* corners, int j);
  // The planes of the prism of a triangle with normal nW, widened by the margin.
  static void prismPlanes(const hkVector4* corners, const hkVector4& nW, float margin, PrismPlanes& out);
};
