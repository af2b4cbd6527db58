#include <gtest/gtest.h>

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

}  // namespace
