#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "collide/compressed_mesh/TJunctionClassification.h"

namespace {

constexpr float kTol = 1e-4f;
constexpr float kWeld = 1e-3f;

struct ClassifyCase {
  hkVector4 p;
  int kind;
};

TEST(TJunctionClassification, ClassifiesPointsAgainstEdgesAndFace) {
  const hkVector4 a(0, 0, 0), b(1, 0, 0), c(0, 1, 0);
  const ClassifyCase cases[] = {
      {hkVector4(0.5f, 0, 0), 1},
      {hkVector4(0.5f, 0.5f, 0), 2},
      {hkVector4(0, 0.5f, 0), 3},
      {hkVector4(0.25f, 0.25f, 0.00005f), 4},
      {hkVector4(0.25f, 0.25f, 0.0002f), 0},
      {hkVector4(1.5f, 0, 0), 0},  // in line with A-B, beyond B
      {hkVector4(-0.5f, 0, 0), 0},
      {hkVector4(0.6f, 0.6f, 0), 0},  // outside, in the plane
      {hkVector4(0.25f, 0.25f, -0.00005f), 4},
  };
  for (const ClassifyCase& k : cases)
    EXPECT_EQ(classifyPointOnTriangle(k.p, a, b, c, kTol), k.kind) << k.p.x << " " << k.p.y << " " << k.p.z;
  // The normal turns with the winding, so the face test holds for both windings.
  EXPECT_EQ(classifyPointOnTriangle(hkVector4(0.25f, 0.25f, 0.00005f), a, c, b, kTol), 4);
}

TEST(TJunctionClassification, CoincidenceIsExactEqualityOrWeldDistance) {
  const hkVector4 p(1, 2, 3, 1);
  EXPECT_TRUE(isCoincidentVertex(p, p, 0.0f));
  EXPECT_TRUE(isCoincidentVertex(p, hkVector4(1.0009f, 2, 3, 7), kWeld));  // w plays no part in the distance
  EXPECT_FALSE(isCoincidentVertex(p, hkVector4(1.0011f, 2, 3, 1), kWeld));
  EXPECT_FALSE(isCoincidentVertex(p, hkVector4(1, 2.0011f, 3, 1), kWeld));
}

// The test without a root per pair agrees with the distance test for every tolerance, also for
// distances within a few units in the last place of it and for coordinates that are not finite.
TEST(TJunctionClassification, CoincidenceTestAgreesWithTheDistanceTest) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float welds[] = {kWeld, 1e-4f, 0.05f, 3.0f, 0.0f, 1e-30f, std::numeric_limits<float>::denorm_min(),
                         std::numeric_limits<float>::max(), inf, -1.0f, nan};
  std::mt19937 rng(105);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int near = 0;
  for (const float weld : welds) {
    const CoincidenceTest test(weld);
    int wrong = 0;
    auto check = [&](const hkVector4& p, const hkVector4& q) {
      const bool expected = isCoincidentVertex(p, q, weld);
      if (test(p, q) != expected && ++wrong < 5)
        ADD_FAILURE() << weld << " " << p.x << " " << q.x << " " << q.y << " " << q.z;
      return expected;
    };
    const hkVector4 origin(1.5f, -2.25f, 0.75f, 1.0f);
    check(origin, origin);
    check(origin, hkVector4(1.5f, -2.25f, 0.75f, 2.0f));
    check(origin, hkVector4(inf, 0, 0, 1));
    check(origin, hkVector4(nan, 0, 0, 1));
    check(hkVector4(nan, 0, 0, 1), hkVector4(nan, 0, 0, 1));
    for (int k = 0; k < 4000; ++k) {
      // A direction, then a length within some units in the last place of the tolerance.
      double d[3] = {unit(rng), unit(rng), unit(rng)};
      if (k % 4 == 0) d[1] = d[2] = 0.0;
      const double norm = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
      const double scale = (std::isfinite(weld) && weld > 0.0f ? double(weld) : 1.0) *
                           (1.0 + double(int(rng() % 129) - 64) * std::ldexp(1.0, -24)) / norm;
      const hkVector4 q(float(origin.x + d[0] * scale), float(origin.y + d[1] * scale),
                        float(origin.z + d[2] * scale), 1.0f);
      near += check(origin, q) ? 1 : 0;
    }
  }
  EXPECT_GT(near, 4000);  // both sides of the boundary were tried
}

}  // namespace
