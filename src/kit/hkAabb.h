#pragma once

#include "kit/hkTransform.h"
#include "kit/hkVector4.h"

// Axis-aligned box with four-float corners.
class hkAabb {
 public:
  // The empty box's corners: 3.40282002e+38 (0x7F7FFFEE, a little below the largest float) and its
  // negative, in all four components.
  static constexpr float EMPTY_MIN = 3.40282002e+38f;
  static constexpr float EMPTY_MAX = -3.40282002e+38f;

  hkVector4 m_min;
  hkVector4 m_max;

  hkAabb() = default;
  hkAabb(const hkVector4& mn, const hkVector4& mx) : m_min(mn), m_max(mx) {}

  void setEmpty() {
    m_min.setAll(EMPTY_MIN);
    m_max.setAll(EMPTY_MAX);
  }
  // True when some x, y or z minimum lies above its maximum.
  bool isEmpty() const { return m_min.x > m_max.x || m_min.y > m_max.y || m_min.z > m_max.z; }
  // Grows the box by another one, per component x, y, z and w.
  void includeAabb(const hkAabb& other) {
    m_min.setMin(m_min, other.m_min);
    m_max.setMax(m_max, other.m_max);
  }
  // Grows the box by a point, per component x, y, z and w.
  void includePoint(const hkVector4& p) {
    m_min.setMin(m_min, p);
    m_max.setMax(m_max, p);
  }
  bool overlaps(const hkAabb& o) const {
    return m_min.x <= o.m_max.x && o.m_min.x <= m_max.x && m_min.y <= o.m_max.y && o.m_min.y <= m_max.y &&
           m_min.z <= o.m_max.z && o.m_min.z <= m_max.z;
  }
};

namespace hkAabbUtil {

// Box of points over x, y, z with w 0 in both corners; no points give the empty box.
void calcPointsAabb(const hkVector4* points, int count, hkAabb& out);

// Box of a box (centre, half extents) placed by a transform and widened by a tolerance:
// centre' = R c + t, half' = |R| h + tolerance, per lane (the w lanes follow the same sums).
void calcAabb(const hkTransform& transform, const hkVector4& halfExtents, const hkVector4& center,
              float tolerance, hkAabb& out);

}  // namespace hkAabbUtil
