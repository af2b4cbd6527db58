// Shared helpers of the strip tests: input triangles, strip decoding and a literal reference builder.
#pragma once

#include <cstdint>
#include <vector>

namespace strip_test {

struct Tri {
  int32_t a, b, c, material;
};

struct StripResult {
  std::vector<std::vector<int32_t>> strips;
  std::vector<int32_t> leftovers;
  std::vector<int32_t> order;
};

// A triangle as decoded from strips or leftovers: corners in winding order.
struct Decoded {
  int32_t v[3];
};

// Triangles of strips (odd ones with their first two corners swapped) then of the leftovers.
std::vector<Decoded> decodeTriangles(const StripResult& result);

// Same corner cycle, whatever corner comes first.
bool sameWinding(const Decoded& d, const Tri& t);

}  // namespace strip_test
