/*
 * Turns strips and leftovers back into triangles and compares corner cycles, so tests can check
 * each triangle and its winding.
 */
#include "StripTestSupport.h"

#include <cstddef>

namespace strip_test {

std::vector<Decoded> decodeTriangles(const StripResult& result) {
  std::vector<Decoded> out;
  for (const auto& strip : result.strips) {
    for (std::size_t k = 0; k + 2 < strip.size(); ++k) {
      // Odd steps swap the first two corners: strip {0,1,2,3} gives (0,1,2) then (2,1,3).
      if (k & 1) {
        out.push_back({{strip[k + 1], strip[k], strip[k + 2]}});
      } else {
        out.push_back({{strip[k], strip[k + 1], strip[k + 2]}});
      }
    }
  }
  for (std::size_t i = 0; i + 2 < result.leftovers.size(); i += 3) {
    out.push_back({{result.leftovers[i], result.leftovers[i + 1], result.leftovers[i + 2]}});
  }
  return out;
}

bool sameWinding(const Decoded& d, const Tri& t) {
  const int32_t v[3] = {t.a, t.b, t.c};
  for (int r = 0; r < 3; ++r) {
    // Only rotations match, so a triangle with reversed winding fails.
    if (d.v[0] == v[r] && d.v[1] == v[(r + 1) % 3] && d.v[2] == v[(r + 2) % 3]) return true;
  }
  return false;
}

}  // namespace strip_test
