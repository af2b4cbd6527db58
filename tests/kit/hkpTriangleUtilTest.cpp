#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "kit/hkpTriangleUtil.h"

namespace {

TEST(isTriangleDegenerate, SharedToleranceHasTheExpectedBits) {
  hkUint32 u;
  std::memcpy(&u, &hkDegenerateTriangleTolerance, 4);
  EXPECT_EQ(u, 0x33D6BF95u);
}

TEST(isTriangleDegenerate, Examples) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    hkVector4 a, b, c;
    float tolerance;
    bool degenerate;
  } cases[] = {
      {"two equal corners", {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, 1e-7f, true},
      {"corners on one axis line", {0, 0, 0}, {1, 0, 0}, {2, 0, 0}, 1e-7f, true},
      {"cross squared 1e-8", {0, 0, 0}, {1, 0, 0}, {0, 0.0001f, 0}, 1e-7f, true},
      {"tolerance compares squared lengths", {0, 0, 0}, {1, 0, 0}, {0, 0.0003f, 0}, 1e-7f, true},
      {"cross squared 1e-6", {0, 0, 0}, {1, 0, 0}, {0, 0.001f, 0}, 1e-7f, false},
      {"cross squared 1e-6 under welding tolerance", {0, 0, 0}, {1, 0, 0}, {0, 0.001f, 0}, 1e-5f, true},
      {"unit right triangle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 1e-7f, false},
      {"long thin triangle caught by the angle test",
       {0, 0, 0},
       {1000, 0.001f, 0},
       {2000, 0.003f, 0},
       1e-7f,
       true},
      {"w plays no part", {0, 0, 0, 5}, {1, 0, 0, -7}, {0, 1, 0, 1e30f}, 1e-7f, false},
      {"NaN coordinate", {0, 0, 0}, {nan, 0, 0}, {0, 1, 0}, 1e-7f, false},
      {"NaN on a flat triangle", {0, 0, 0}, {0, 0, 0}, {nan, nan, nan}, 1e-7f, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(isTriangleDegenerate(c.a, c.b, c.c, c.tolerance), c.degenerate) << c.what;
}

TEST(isTriangleDegenerate, LongThinTriangleHasLargeCrossProducts) {
  // The angle test alone rejects it: both cross-product tests see about 1.
  hkVector4 a(0, 0, 0), b(1000, 0.001f, 0), c(2000, 0.003f, 0);
  hkVector4 d1, d2, d3, d4, c1, c2;
  d1.setSub(a, b);
  d2.setSub(a, c);
  c1.setCross(d1, d2);
  d3.setSub(b, a);
  d4.setSub(b, c);
  c2.setCross(d3, d4);
  EXPECT_GT(c1.lengthSquared3(), 0.5f);
  EXPECT_GT(c2.lengthSquared3(), 0.5f);
  EXPECT_TRUE(isTriangleDegenerate(a, b, c, 0.5f));
}

}  // namespace
