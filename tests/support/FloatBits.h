// The bit patterns of floats, for tests that pin results exactly.
#pragma once

#include <cstdint>
#include <cstring>

namespace tess_test {

inline std::uint32_t bits(float f) {
  std::uint32_t u;
  std::memcpy(&u, &f, sizeof u);
  return u;
}

inline float fromBits(std::uint32_t u) {
  float f;
  std::memcpy(&f, &u, sizeof f);
  return f;
}

}  // namespace tess_test
