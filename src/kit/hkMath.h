#pragma once

#include <cmath>

#include "kit/hkBaseTypes.h"

// Scalar helpers. Out-of-range and NaN inputs of the integer conversions give INT32_MIN, the value
// the processor's own truncating conversion yields, instead of undefined behaviour.
namespace hkMath {

inline int truncToInt(float x) {
  if (!(x > -2147483904.0f && x < 2147483648.0f)) return INT32_MIN;
  return static_cast<int>(x);
}
inline float floor(float x) {
  return std::floor(x);
}
inline int floorToInt(float x) {
  return truncToInt(std::floor(x));
}
// Square root taken in double precision, rounded once to float.
inline float sqrt(float x) {
  return float(std::sqrt(double(x)));
}
inline float fabs(float x) {
  return std::fabs(x);
}
inline bool isFinite(float x) {
  return std::isfinite(x);
}

template <typename T>
inline T min2(T a, T b) {
  return a < b ? a : b;
}
template <typename T>
inline T max2(T a, T b) {
  return a > b ? a : b;
}

}  // namespace hkMath
