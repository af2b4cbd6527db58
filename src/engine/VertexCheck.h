#pragma once

#include "kit/hkGeometry.h"
#include "kit/hkVector4.h"

namespace Vennatrope {

// Largest coordinate magnitude, in physics units, that the collision builder can snap to its 0.001
// grid: the snap counts grid steps in 32-bit integers (about 2.1e6 units), kept with a margin.
constexpr float MAX_VERTEX_COORDINATE = 2.0e6f;

// A finite coordinate the builder can quantise.
inline bool isUsableCoordinate(float v) {
  return v >= -MAX_VERTEX_COORDINATE && v <= MAX_VERTEX_COORDINATE;  // false for NaN
}

inline bool isUsableVertex(const hkVector4& v) {
  return isUsableCoordinate(v.x) && isUsableCoordinate(v.y) && isUsableCoordinate(v.z);
}

// Index of the first vertex of `geometry` the builder cannot take, or -1.
inline int findUnusableVertex(const hkGeometry& geometry) {
  for (int i = 0; i < geometry.m_vertices.getSize(); ++i)
    if (!isUsableVertex(geometry.m_vertices[i])) return i;
  return -1;
}

}  // namespace Vennatrope
