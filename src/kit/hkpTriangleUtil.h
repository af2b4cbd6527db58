#pragma once

#include "kit/hkVector4.h"

// Shared tolerance of the degeneracy test in the mesh building and key iteration (1e-7, bits
// 0x33D6BF95); the edge welding uses 1e-5.
constexpr float hkDegenerateTriangleTolerance = 1e-7f;

// True when the triangle has (nearly) no area: a squared cross product of the edges at a or at b
// below the tolerance, or |u|^2 |v|^2 == (u.v)^2 in float for the edges u = a - b, v = c - b.
// Only x, y, z take part; a NaN coordinate makes every test fail, so such a triangle is kept.
bool isTriangleDegenerate(const hkVector4& a, const hkVector4& b, const hkVector4& c, float tolerance);
