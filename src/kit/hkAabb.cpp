/*
 * Computes axis-aligned boxes around a set of points and around a transformed box.
 */
#include "kit/hkAabb.h"

namespace hkAabbUtil {

void calcPointsAabb(const hkVector4* points, int count, hkAabb& out) {
  out.setEmpty();
  if (count <= 0) return;
  for (int i = 0; i < count; ++i) out.includePoint(points[i]);
  // Zeroed because includePoint widens w as well; with no points the early return leaves w at the
  // empty values.
  out.m_min.w = 0.0f;
  out.m_max.w = 0.0f;
}

void calcAabb(const hkTransform& transform, const hkVector4& halfExtents, const hkVector4& center,
              float tolerance, hkAabb& out) {
  const hkRotation& r = transform.getRotation();
  const hkVector4& t = transform.getTranslation();
  hkVector4 c;
  r.multiplyVector(center, c);
  c.add(t);
  hkVector4 h;
  const double hx = halfExtents.x, hy = halfExtents.y, hz = halfExtents.z;
  // Each lane sums the half extents weighted by that row's absolute rotation entries; a 90° turn
  // about z swaps the x and y extents.
  for (int i = 0; i < 4; ++i) {
    h(i) = float(std::fabs(double(r.m_col0(i))) * hx + std::fabs(double(r.m_col1(i))) * hy +
                 std::fabs(double(r.m_col2(i))) * hz + tolerance);
  }
  out.m_min.setSub(c, h);
  out.m_max.setAdd(c, h);
}

}  // namespace hkAabbUtil
