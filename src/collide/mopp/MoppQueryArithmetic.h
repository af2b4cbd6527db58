// The box arithmetic of the MOPP query machines: the box in the code's integer space and the
// tests of a split against it.
#pragma once

#include <cmath>

#include "collide/mopp/hkpMoppCommands.h"
#include "kit/hkAabb.h"
#include "kit/hkBaseTypes.h"

namespace mopp_query {

// Coordinates far outside the 24-bit code space all compare alike; keeping them within
// +-2^30 lets every later sum, difference and +-1 stay inside 32 bits.
constexpr float kCodeSpaceLimit = 1073741824.0f;

// rint(f32((v - o) * s)) with the result held inside the representable range.
inline bool toCodeSpace(float v, float origin, float scale, hkInt32 widen, hkInt32& out) {
  float q =
      static_cast<float>((static_cast<double>(v) - static_cast<double>(origin)) * static_cast<double>(scale));
  if (std::isnan(q)) return false;
  if (q > kCodeSpaceLimit) q = kCodeSpaceLimit;
  if (q < -kCodeSpaceLimit) q = -kCodeSpaceLimit;
  out = static_cast<hkInt32>(std::nearbyint(q)) + widen;
  return true;
}

// The box's corners in code space, widened by one unit outwards (offset: origin x, y, z and scale
// w). False when a coordinate is not finite: such a box reaches nothing.
inline bool boxToCodeSpace(const hkVector4& offset, const hkAabb& box, hkInt32 min24[3], hkInt32 max24[3]) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(box.m_min(i)) || !std::isfinite(box.m_max(i))) return false;
    if (!toCodeSpace(box.m_min(i), offset(i), offset.w, -1, min24[i])) return false;
    if (!toCodeSpace(box.m_max(i), offset(i), offset.w, 1, max24[i])) return false;
  }
  return true;
}

// Wrapping 32-bit arithmetic: well-formed codes never wrap, malformed ones must not be undefined.
inline hkInt32 wrapSub(hkInt32 a, hkInt32 b) {
  return static_cast<hkInt32>(static_cast<hkUint32>(a) - static_cast<hkUint32>(b));
}
inline hkInt32 wrapAdd(hkInt32 a, hkInt32 b) {
  return static_cast<hkInt32>(static_cast<hkUint32>(a) + static_cast<hkUint32>(b));
}

// A split compares the box's extent along its direction, [L, H), with its two cut bytes scaled to
// the direction: the first side is reached when L < c1, the second when H > c2.
struct SplitTest {
  hkInt64 L, H, c1, c2;
};

// Sums and differences of up to three level coordinates against the scaled cut bytes.
inline SplitTest splitTest(int direction, const hkInt32 lo[3], const hkInt32 hi[3], hkInt64 b1, hkInt64 b2) {
  const hkInt64 lx = lo[0], ly = lo[1], lz = lo[2];
  const hkInt64 hx = hi[0], hy = hi[1], hz = hi[2];
  switch (direction) {
    case HK_MOPP_SD_X:
      return {lx, hx, b1, b2};
    case HK_MOPP_SD_Y:
      return {ly, hy, b1, b2};
    case HK_MOPP_SD_Z:
      return {lz, hz, b1, b2};
    case HK_MOPP_SD_YZ:
      return {ly + lz, hy + hz, 2 * b1, 2 * b2};
    case HK_MOPP_SD_YMZ:
      return {ly - hz, hy - lz, 2 * b1 - 255, 2 * b2 - 255};
    case HK_MOPP_SD_XZ:
      return {lx + lz, hx + hz, 2 * b1, 2 * b2};
    case HK_MOPP_SD_XMZ:
      return {lx - hz, hx - lz, 2 * b1 - 255, 2 * b2 - 255};
    case HK_MOPP_SD_XY:
      return {lx + ly, hx + hy, 2 * b1, 2 * b2};
    case HK_MOPP_SD_XMY:
      return {lx - hy, hx - ly, 2 * b1 - 255, 2 * b2 - 255};
    case HK_MOPP_SD_XYZ:
      return {lx + ly + lz, hx + hy + hz, 3 * b1, 3 * b2};
    case HK_MOPP_SD_XYMZ:
      return {lx + ly - hz, hx + hy - lz, 3 * b1 - 255, 3 * b2 - 255};
    case HK_MOPP_SD_XMYZ:
      return {lx - hy + lz, hx - ly + hz, 3 * b1 - 255, 3 * b2 - 255};
    default:
      return {lx - hy - hz, hx - ly - lz, 3 * b1 - 510, 3 * b2 - 510};
  }
}

}  // namespace mopp_query
