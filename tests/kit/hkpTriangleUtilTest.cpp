/*
 * Checks isTriangleDegenerate against tables of triangles, each with the verdict it should get.
 * The cases cover coincident and collinear corners, a tolerance compared with squared
 * cross-product lengths, an ignored w component, NaN input reported as not degenerate, and
 * borderline triangles decided by where rounding happens. The last test forms the two cross
 * products itself, to show that a long thin triangle passes both cross tests and is caught only by
 * the angle test.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <limits>

#include "kit/hkpTriangleUtil.h"

namespace {

TEST(isTriangleDegenerate, SharedToleranceHasTheExpectedBits) {
  hkUint32 u;
  // memcpy reads the float's bits without breaking aliasing rules, so any change to the shared
  // constant, even in its last bit, fails this test.
  std::memcpy(&u, &hkDegenerateTriangleTolerance, 4);
  EXPECT_EQ(u, 0x33D6BF95u);
}

// With a at the origin, b=(1,0,0) and c=(0,h,0), the cross product is (0,0,h) and its squared
// length is h²: 1e-8 for h=0.0001 and 9e-8 for h=0.0003, both under 1e-7; h=0.001 gives 1e-6,
// which is over 1e-7 but under the 1e-5 tolerance.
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
  // The streamed name tells which row failed, since all rows share one assertion.
  for (const Case& c : cases)
    EXPECT_EQ(isTriangleDegenerate(c.a, c.b, c.c, c.tolerance), c.degenerate) << c.what;
}

// Borderline triangles whose answer hangs on one rounding point; each comment names the other
// rounding that would flip it.
TEST(isTriangleDegenerate, RoundingPointsDecideBorderlineTriangles) {
  struct Case {
    const char* what;
    hkVector4 a, b, c;
    float tolerance;
    bool degenerate;
  } cases[] = {
      {"squared cross summed in double, rounded once (a float sum gives 1.00000001e-07)",
       {0, 0, 0},
       {1, 0, 0},
       {0, 0.00030146254f, 9.55004289e-05f},
       1e-7f,
       true},
      {"squared cross summed in double, rounded once (a float sum gives 9.99999941e-08)",
       {0, 0, 0},
       {1, 0, 0},
       {0, 0.000288128067f, 0.000130315835f},
       1e-7f,
       false},
      {"cross components formed in double (float products cancel to below the tolerance)",
       {10.5f, -11.75f, -4.5f},
       {-7.73048019f, -18.0605469f, -24.483387f},
       {-2.5f, -16.25f, -18.75f},
       1e-7f,
       false},
      {"angle test: squares rounded before the three-term sum, which is rounded once",
       {8, -488, -16},
       {-66.234375f, -17.75f, 74.734375f},
       {80, -944, -104},
       1e-5f,
       true},
      {"angle test: unrounded squares would make it degenerate",
       {108, 128, 188},
       {240, 92, 4},
       {744.53125f, -45.53125f, -699.1875f},
       1e-5f,
       false},
      {"angle test: the two products rounded before the difference",
       {6, 20, -2},
       {-68.9804688f, -152.96875f, 170.996094f},
       {32, 80, -62},
       1e-5f,
       true},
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
  // d1=(-1000,-0.001,0) and d2=(-2000,-0.003,0) give a cross z of 3-2=1, and d3, d4 give -2+1=-1,
  // so both squared lengths are about 1, above the 0.5 tolerance used below.
  c1.setCross(d1, d2);
  d3.setSub(b, a);
  d4.setSub(b, c);
  c2.setCross(d3, d4);
  EXPECT_GT(c1.lengthSquared3(), 0.5f);
  EXPECT_GT(c2.lengthSquared3(), 0.5f);
  EXPECT_TRUE(isTriangleDegenerate(a, b, c, 0.5f));
}

}  // namespace
