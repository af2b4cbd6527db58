/*
 * Checks numeric conventions of the math kit: float-to-int conversion on out-of-range and NaN
 * input, the empty bounding box, boxes from points and from a transformed half extent, splitting a
 * matrix into translation, rotation and scale, composing and inverting transforms, and vector
 * length and normalisation. Results are compared exactly where the convention matters, and with a
 * tolerance only where a rotation is rebuilt.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "FloatBits.h"
#include "kit/hkAabb.h"
#include "kit/hkMath.h"
#include "kit/hkQsTransform.h"
#include "kit/hkTransform.h"

namespace {

using tess_test::bits;

TEST(hkMath, IntegerConversions) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float in;
    // trunc rounds toward zero and floor toward minus infinity, so -0.5 gives 0 and -1. Values
    // beyond the int range and NaN both give INT32_MIN.
    int trunc, floor;
  } cases[] = {{2.7f, 2, 2},
               {-2.7f, -2, -3},
               {-0.5f, 0, -1},
               {0.0f, 0, 0},
               {3e9f, INT32_MIN, INT32_MIN},
               {-3e9f, INT32_MIN, INT32_MIN},
               {nan, INT32_MIN, INT32_MIN}};
  for (const Case& c : cases) {
    EXPECT_EQ(hkMath::truncToInt(c.in), c.trunc) << c.in;
    EXPECT_EQ(hkMath::floorToInt(c.in), c.floor) << c.in;
  }
}

TEST(hkAabb, EmptyBoxUsesTheSentinelsInAllFourComponents) {
  hkAabb box;
  // With no points, the box keeps its fixed empty sentinels in all four lanes of min and max, w
  // included, not just x, y and z.
  hkAabbUtil::calcPointsAabb(nullptr, 0, box);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bits(box.m_min(i)), 0x7F7FFFEEu);
    EXPECT_EQ(bits(box.m_max(i)), 0xFF7FFFEEu);
  }
  EXPECT_TRUE(box.isEmpty());
}

TEST(hkAabb, PointsBoxSpansXyzWithZeroW) {
  const hkVector4 pts[] = {{1, -2, 3, 7}, {-1, 5, 0, 9}, {0.5f, 0, 4, -3}};
  hkAabb box;
  // min and max take x, y and z from the points, while w is 0 in both whatever the points' w
  // values 7, 9 and -3.
  hkAabbUtil::calcPointsAabb(pts, 3, box);
  EXPECT_TRUE(box.m_min.equals4(hkVector4(-1, -2, 0, 0)));
  EXPECT_TRUE(box.m_max.equals4(hkVector4(1, 5, 4, 0)));
}

TEST(hkAabb, TransformedBoxIsWidenedByTolerance) {
  hkTransform t;  // 90 degrees about z, then moved by (10, 0, 0)
  t.m_rotation.m_col0.set(0, 1, 0, 0);
  t.m_rotation.m_col1.set(-1, 0, 0, 0);
  t.m_translation.set(10, 0, 0, 0);
  hkAabb out;
  // Taking (2,1,3) as the half extent and (1,0,0) as the centre reproduces the box. The centre
  // rotates to (0,1,0) and moves to (10,1,0). The half extent rotates to (1,2,3), and the 0.5
  // tolerance makes it (1.5,2.5,3.5). That gives min (8.5,-1.5,-3.5) and max (11.5,3.5,3.5).
  hkAabbUtil::calcAabb(t, hkVector4(2, 1, 3), hkVector4(1, 0, 0), 0.5f, out);
  EXPECT_TRUE(out.m_min.equals3(hkVector4(8.5f, -1.5f, -3.5f)));
  EXPECT_TRUE(out.m_max.equals3(hkVector4(11.5f, 3.5f, 3.5f)));
}

TEST(hkQsTransform, IdentityMatrixGivesTheDocumentedParts) {
  hkQsTransform q;
  q.setFromTransform(hkTransform::getIdentity());
  // From the identity, the translation has w 1, the rotation quaternion is (0,0,0,1), and the
  // scale has w 0.
  EXPECT_TRUE(q.m_translation.equals4(hkVector4(0, 0, 0, 1)));
  EXPECT_TRUE(q.m_rotation.m_vec.equals4(hkVector4(0, 0, 0, 1)));
  EXPECT_TRUE(q.m_scale.equals4(hkVector4(1, 1, 1, 0)));
  const hkVector4 p(1.2345678f, -98765.43f, 3e-9f, 999.99994f);
  hkVector4 out = q.transformPoint(p);
  // Under the identity, transformPoint keeps x, y and z and sets w to 1 whatever the input w.
  EXPECT_TRUE(out.equals4(hkVector4(p.x, p.y, p.z, 1.0f)));
}

TEST(hkQsTransform, DecomposesScaledRotatedMatrix) {
  hkTransform t;  // 90 degrees about z, scaled by 2, moved by (1, 2, 3)
  t.m_rotation.m_col0.set(0, 2, 0, 0);
  t.m_rotation.m_col1.set(-2, 0, 0, 0);
  t.m_rotation.m_col2.set(0, 0, 2, 0);
  t.m_translation.set(1, 2, 3, 0);
  hkQsTransform q;
  q.setFromTransform(t);
  // Each rotation column has length 2, which becomes the scale on x, y and z, while the scale's w
  // stays 0.
  EXPECT_TRUE(q.m_scale.equals4(hkVector4(2, 2, 2, 0)));
  // (1,0,0) is scaled to (2,0,0), rotated to (0,2,0), then moved by (1,2,3) to give (1,4,3).
  hkVector4 out = q.transformPoint(hkVector4(1, 0, 0, 0));
  EXPECT_NEAR(out.x, 1.0f, 1e-6f);
  EXPECT_NEAR(out.y, 4.0f, 1e-6f);
  EXPECT_NEAR(out.z, 3.0f, 1e-6f);
}

TEST(hkTransform, MulInverseMulUndoesTheFirstTransform) {
  hkTransform a;
  a.m_rotation.m_col0.set(0, 1, 0, 0);
  a.m_rotation.m_col1.set(-1, 0, 0, 0);
  a.m_translation.set(5, 6, 7, 0);
  hkTransform b;
  b.setMul(a, hkTransform::getIdentity());
  hkTransform r;
  // b equals a, so the inverse of a times b is the identity: unit columns and zero translation.
  r.setMulInverseMul(a, b);
  for (int i = 0; i < 3; ++i)
    EXPECT_TRUE(r.m_rotation.getColumn(i).equals3(hkTransform::getIdentity().getColumn(i)));
  EXPECT_TRUE(r.m_translation.equals3(hkVector4(0, 0, 0)));
  hkVector4 p = a.transformPosition(hkVector4(1, 2, 3));
  // (1,2,3) rotated 90 degrees about z is (-2,1,3), and adding (5,6,7) gives (3,7,10). Here w
  // comes out 0, unlike transformPoint of hkQsTransform.
  EXPECT_TRUE(p.equals4(hkVector4(3, 7, 10, 0)));
}

TEST(hkVector4, LengthRoundsTheSquaredLengthBeforeTheRoot) {
  hkVector4 v(3, 4, 0, 9);
  // w is ignored: 3*3 + 4*4 = 25, whose root is exactly 5.
  EXPECT_EQ(v.length3(), 5.0f);
  v.normalize3();
  EXPECT_TRUE(v.equals3(hkVector4(0.6f, 0.8f, 0)));
  hkVector4 zero;
  // Normalising the zero vector leaves it equal to hkVector4() in all four lanes, so no NaN
  // appears.
  zero.normalize3();
  EXPECT_TRUE(zero.equals4(hkVector4()));
}

}  // namespace
