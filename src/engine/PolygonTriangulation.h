#pragma once

#include <vector>

#include "kit/hkVector4.h"

namespace Vennatrope {

// Splits the polygon whose corners are `corners`, in order, into triangles that cover it and keep
// its winding, appending each triangle to `out` as three positions in `corners`.
// - A convex polygon becomes the fan from its first corner; a concave one has ears clipped in its
//   own plane, so that no triangle reaches outside its outline. n corners give n - 2 triangles.
// - A corner at the same place as the corner before it adds no area and is left out (one triangle
//   fewer each); where fewer than three distinct corners remain, all corners are fanned into
//   degenerate triangles.
// - An outline that crosses itself may leave no ear: the corners not yet split are then fanned,
//   unless what is left encloses no area (an outline running back along itself), which gets no
//   triangle.
void triangulatePolygon(const std::vector<hkVector4>& corners, std::vector<int>& out);

}  // namespace Vennatrope
