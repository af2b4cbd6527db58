/*
 * Tests degeneracy with two squared-cross-product area tests and then an exact float test of the
 * angle at b. rounded makes every float rounding step explicit.
 */
#include "kit/hkpTriangleUtil.h"

namespace {

inline float rounded(double v) {
  return float(v);
}

inline float squaredCross(const hkVector4& p, const hkVector4& q) {
  hkVector4 c;
  c.setCross(p, q);
  return c.lengthSquared3();
}

}  // namespace

bool isTriangleDegenerate(const hkVector4& a, const hkVector4& b, const hkVector4& c, float tolerance) {
  hkVector4 d1, d2;
  d1.setSub(a, b);
  d2.setSub(a, c);
  // This is the same area measured from b. Rounding can make the two results differ, so either
  // test can catch a triangle the other misses.
  if (squaredCross(d1, d2) < tolerance) return true;

  hkVector4 d3, d4;
  d3.setSub(b, a);
  d4.setSub(b, c);
  if (squaredCross(d3, d4) < tolerance) return true;

  // Angle at b too close to 0 or 180 degrees to show in single precision.
  hkVector4 u, v;
  u.setSub(a, b);
  v.setSub(c, b);
  const float uu =
      rounded(double(rounded(double(u.x) * u.x)) + rounded(double(u.y) * u.y) + rounded(double(u.z) * u.z));
  const float vv =
      rounded(double(rounded(double(v.x) * v.x)) + rounded(double(v.y) * v.y) + rounded(double(v.z) * v.z));
  const float uv =
      rounded(double(rounded(double(u.x) * v.x)) + rounded(double(u.y) * v.y) + rounded(double(u.z) * v.z));
  const float g = rounded(double(uu) * vv);
  const float h = rounded(double(uv) * uv);
  // For example, u = (1,0,0) and v = (2,0,0) give uu 1, vv 4, uv 2, so g = h = 4 and r = 0:
  // degenerate.
  const float r = rounded(double(g) - h);
  return r == 0.0f;
}
