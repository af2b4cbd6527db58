/*
 * Tests the welding utility's math helpers and the edge-angle accumulator against expected values
 * worked out by hand. The helpers are an approximate atan2, the mapping of an angle to a 5-bit
 * edge code, the packing of codes into a 16-bit info, triangle normals, and the clipping of a
 * segment to a triangle's prism. Most tests run a table of cases, and the case text is printed on
 * failure. The accumulator's insertion order is compared with a literal reference list over seeded
 * random runs, including resolves in the middle of a run. Its resolution rule is pinned down case
 * by case.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "collide/welding/EdgeAngleAccumulator.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/hkpTriangleShape.h"

namespace {

using W = hkpMeshWeldingUtility;

// Lower bound of bucket i as the codes see it.
float bucketBound(int i) {
  // The bound is computed in double from the two float constants and rounded once. bucketBound(0)
  // is −π and bucketBound(30) is π, as checked below, so the 30 buckets have equal width. The
  // cases probe these exact values with nextafter, so the formula's rounding must match the codes'
  // own.
  return float(i * double(0.20943952f) - double(3.1415927f));
}

TEST(WeldingMath, AtanAtTheAxesAndSigns) {
  struct Case {
    float y, x, expected;
  } cases[] = {
      {0.0f, 1.0f, 0.0f},        {1.0f, 0.0f, 1.5707964f},   {-1.0f, 0.0f, -1.5707964f},
      {0.0f, -1.0f, 3.1415927f}, {-0.0f, -1.0f, 3.1415927f},  // a negative zero y is not negative
      {0.0f, 0.0f, 0.0f},        {0.0f, -0.0f, 0.0f},
  };
  // Exact equality, not a tolerance: the axis results must be the float constants bit for bit.
  // Both (0, 0) and (0, −0) must give 0, so the sign of a zero x does not select π.
  for (const Case& c : cases)
    EXPECT_EQ(W::approximateAtan2(c.y, c.x), c.expected) << "atan2(" << c.y << ", " << c.x << ")";
}

TEST(WeldingMath, AtanFollowsTheTrueAngleAroundTheCircle) {
  // This gives 7201 angles in steps of π/3600 from −π to π. The radius 2.5 keeps the inputs off
  // unit length.
  for (int i = -3600; i <= 3600; ++i) {
    const double a = i * 3.14159265358979 / 3600.0;
    const float y = float(std::sin(a) * 2.5), x = float(std::cos(a) * 2.5);
    const float r = W::approximateAtan2(y, x);
    // 0.006 radians is the error allowed against the true atan2.
    EXPECT_NEAR(r, std::atan2(double(y), double(x)), 0.006) << "angle " << a;
    // Odd in y and mirrored in x, bit for bit.
    EXPECT_EQ(W::approximateAtan2(-y, x), y == 0.0f ? r : -r);
    // Only the first quadrant is mirrored: for y > 0 and x > 0, atan2(y, −x) must be π − r,
    // computed in double and rounded to float.
    if (x > 0.0f && y > 0.0f) {
      EXPECT_EQ(W::approximateAtan2(y, -x), float(double(3.1415927f) - r));
    }
  }
}

// Worked values: π/2 lies between bound 22 (about 1.466) and bound 23 (about 1.676), so it gets
// 22. −π/2 lies between bound 7 (about −1.676) and bound 8 (about −1.466), so it gets 8. Angles at
// or below −π give 0. Angles above π and NaN give 31, a code no in-range angle reaches.
TEST(WeldingMath, AngleCodeBuckets) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(bucketBound(15), 0.0f);
  EXPECT_EQ(bucketBound(0), -3.1415927f);
  EXPECT_EQ(bucketBound(30), 3.1415927f);
  struct Case {
    float angle;
    int code;
  } cases[] = {
      {0.0f, 15},
      {1e-30f, 15},
      {-1e-30f, 15},
      {1.5707964f, 22},  // right-angle convex bend
      {-1.5707964f, 8},  // right-angle concave bend
      {0.5f, 17},
      {-0.3f, 14},
      {3.1415927f, 30},
      {-3.1415927f, 0},
      {-4.0f, 0},
      {std::nextafter(3.1415927f, 4.0f), 31},
      {nan, 31},
      // Positive angles fall to the bucket below, negative ones to the bucket above.
      {bucketBound(16), 16},
      {std::nextafter(bucketBound(16), 0.0f), 15},
      {bucketBound(14), 14},
      {std::nextafter(bucketBound(14), 0.0f), 15},
      {bucketBound(29), 29},
      {std::nextafter(bucketBound(29), 4.0f), 29},
      {std::nextafter(bucketBound(1), -4.0f), 1},
      {std::nextafter(bucketBound(0), 0.0f), 1},
  };
  for (const Case& c : cases) EXPECT_EQ(W::edgeAngleCode(c.angle), c.code) << "angle " << c.angle;
}

// Angles from −3.141 to 3.141 stay inside (−π, π), so 31 must never appear and no code may fall as
// the angle rises. previous starts at 0, the lowest code.
TEST(WeldingMath, AngleCodesRiseWithTheAngle) {
  int previous = 0;
  for (int i = -3141; i <= 3141; ++i) {
    const int code = W::edgeAngleCode(i * 0.001f);
    EXPECT_GE(code, previous);
    EXPECT_LE(code, 30);
    previous = code;
  }
}

// The fields follow splitInfo: 5 bits each at shifts 0, 5 and 10, with bit 15 as the winding mark.
// Example: 0xFFFF with edge 1 set to 0 clears bits 5 to 9 (0x03E0), which leaves 0xFC1F. In the
// last case field 2 already holds 31, so the info does not change.
TEST(WeldingMath, SetEdgeCodeReplacesOneField) {
  struct Case {
    hkUint16 info;
    int edge;
    hkUint8 code;
    hkUint16 expected;
  } cases[] = {
      {0x0000, 0, 15, 0x000F},
      {0x0000, 1, 15, 0x01E0},
      {0x0000, 2, 15, 0x3C00},
      {0xFFFF, 1, 0, 0xFC1F},
      {0x8000 | 0x3DEF, 0, 22, 0x8000 | 0x3DF6},  // the winding bit stays
      {0x7FFF, 2, 31, 0x7FFF},
  };
  for (const Case& c : cases) EXPECT_EQ(W::setEdgeCode(c.info, c.edge, c.code), c.expected);
}

// The expected normal is (b − a) × (c − a) made unit length, with w = 0. For the tilted case,
// (1,0,0) × (0,1,1) = (0,−1,1) with length √2, which gives (0, −0.7071, 0.7071). Collinear corners
// give the zero vector.
TEST(WeldingMath, TriangleNormal) {
  const hkVector4 n = W::triangleNormal({0, 0, 0}, {2, 0, 0}, {0, 3, 0});
  EXPECT_EQ(n.x, 0.0f);
  EXPECT_EQ(n.y, 0.0f);
  EXPECT_EQ(n.z, 1.0f);
  EXPECT_EQ(n.w, 0.0f);
  const hkVector4 flipped = W::triangleNormal({0, 0, 0}, {0, 3, 0}, {2, 0, 0});
  EXPECT_EQ(flipped.z, -1.0f);
  const hkVector4 tilted = W::triangleNormal({1, 1, 1}, {2, 1, 1}, {1, 2, 2});
  EXPECT_NEAR(tilted.y, -0.70710677f, 1e-7);
  EXPECT_NEAR(tilted.z, 0.70710677f, 1e-7);
  const hkVector4 line = W::triangleNormal({0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  EXPECT_TRUE(line.equals4(hkVector4(0, 0, 0, 0)));
}

// Only the three vertices are set. Nothing else in the shape is read by the clip tests.
hkpTriangleShape triangle(const hkVector4& a, const hkVector4& b, const hkVector4& c) {
  hkpTriangleShape t;
  t.m_vertexA = a;
  t.m_vertexB = b;
  t.m_vertexC = c;
  return t;
}

// The prism is the three side planes, each pushed outward by the margin, together with a slab of
// ±margin around the face. t0 and t1 are the fractions of the segment inside it. Example, "crosses
// the whole prism": x = −1 + 6t, so it enters at x = −0.05, t = 0.95/6, and leaves at the moved
// hypotenuse, x = 3 + d at y = 1, t = (4 + d)/6.
TEST(WeldingMath, PrismClip) {
  // Right triangle with legs 4, counter-clockwise seen from +z; margin 0.05.
  // Away from the origin, so that the plane offsets take part.
  const hkVector4 shift(0.5f, -1, 2);
  const hkpTriangleShape w = triangle({0.5f, -1, 2}, {4.5f, -1, 2}, {0.5f, 3, 2});
  // The hypotenuse x + y = 4 has normal (1,1)/√2. Shifting that plane by 0.05 along its normal
  // moves it by 0.05·√2 along x at a fixed y.
  const float d = float(0.05 * std::sqrt(2.0));
  struct Case {
    const char* what;
    hkVector4 s, e;
    bool inside;
    float t0, t1;
  } cases[] = {
      {"inside", {1, 1, 0}, {2, 1, 0}, true, 0.0f, 1.0f},
      {"enters through the side x = 0", {-2, 1, 0}, {2, 1, 0}, true, 1.95f / 4, 1.0f},
      {"leaves through the side x = 0", {2, 1, 0}, {-2, 1, 0}, true, 0.0f, 2.05f / 4},
      {"crosses the whole prism", {-1, 1, 0}, {5, 1, 0}, true, 0.95f / 6, (4.0f + d) / 6},
      {"within the margin above the face", {1, 1, 0.04f}, {2, 1, 0.04f}, true, 0.0f, 1.0f},
      {"beyond the margin above the face", {1, 1, 0.06f}, {2, 1, 0.06f}, false, 0, 0},
      {"beyond the margin below the face", {1, 1, -0.06f}, {2, 1, -0.06f}, false, 0, 0},
      {"through the face", {1, 1, -1}, {1, 1, 1}, true, 0.475f, 0.525f},
      {"outside the hypotenuse", {3, 3, 0}, {4, 3, 0}, false, 0, 0},
      {"along the edge y = 0", {-1, 0, 0}, {5, 0, 0}, true, 0.95f / 6, (5.0f + d) / 6},
      {"ends on the moved side plane", {-0.05f, 1, 0}, {1, 1, 0}, true, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    // Starting at −7 makes a call that reports inside without writing t0 or t1 fail the near
    // checks.
    float t0 = -7, t1 = -7;
    hkVector4 s, e;
    s.setAdd(c.s, shift);
    e.setAdd(c.e, shift);
    const bool inside = W::clipEdgeToTrianglePrism(s, e, w, 0.05f, t0, t1);
    EXPECT_EQ(inside, c.inside) << c.what;
    // The fractions are compared only when both sides say inside; a disagreement has already
    // failed above.
    if (inside && c.inside) {
      EXPECT_NEAR(t0, c.t0, 2e-6) << c.what;
      EXPECT_NEAR(t1, c.t1, 2e-6) << c.what;
    }
  }
}

// Returns the accumulator's interval starts in list order, so an expected order can be compared as
// one vector.
std::vector<float> starts(EdgeAngleAccumulator& acc) {
  std::vector<float> out;
  for (const EdgeAngleInterval& iv : acc.intervals()) out.push_back(iv.m_start);
  return out;
}

TEST(EdgeAngleAccumulator, InsertsBehindTheFirstSmallerStart) {
  EdgeAngleAccumulator acc;
  for (float s : {0.5f, 0.2f, 0.7f, 0.1f, 0.6f, 0.0f}) acc.addEdgeAngleInterval(s, 1.0f, 0.0f);
  // 0.5 | 0.2 to the end | 0.7 behind 0.5 | 0.1 to the end | 0.6 behind 0.5 | 0.0 to the end
  EXPECT_EQ(starts(acc), (std::vector<float>{0.5f, 0.6f, 0.7f, 0.2f, 0.1f, 0.0f}));
}

// Literal list: a scan from the front for the first smaller start, an insertion that moves the
// rest; resolving sorts the list itself.
struct ReferenceList {
  std::vector<EdgeAngleInterval> list;
  // `<` is false whenever either side is NaN and also between −0 and +0. So a NaN start is always
  // appended, a NaN entry never stops the scan, and equal starts go behind the first strictly
  // smaller entry, not beside their equals.
  void add(float start, float end, float angle) {
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].m_start < start) {
        list.insert(list.begin() + std::ptrdiff_t(i) + 1, {start, end, angle});
        return;
      }
    }
    list.push_back({start, end, angle});
  }
};

// memcmp compares raw bytes, so −0 and +0 starts are told apart, and NaN entries match each other
// where == would fail.
bool sameIntervals(EdgeAngleAccumulator& acc, const ReferenceList& ref) {
  const hkArray<EdgeAngleInterval>& got = acc.intervals();
  if (got.getSize() != int(ref.list.size())) return false;
  for (int i = 0; i < got.getSize(); ++i)
    if (std::memcmp(&got[i], &ref.list[size_t(i)], sizeof(EdgeAngleInterval)) != 0) return false;
  return true;
}

// Long runs of additions with repeated starts, both zeros and NaN, some resolved halfway: the
// list order, and so the resolved angle, is that of the literal insertion.
TEST(EdgeAngleAccumulator, InsertionOrderIsThatOfTheLiteralScan) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The fixed seed keeps all 300 rounds reproducible, and SCOPED_TRACE names the failing round.
  std::mt19937 rng(5);
  for (int round = 0; round < 300; ++round) {
    SCOPED_TRACE(round);
    EdgeAngleAccumulator acc;
    ReferenceList ref;
    const int count = 1 + int(rng() % 400);
    // Only 1 to 20 distinct start values are used, so starts repeat often and ties in the scan are
    // exercised.
    const int distinct = 1 + int(rng() % 20);
    for (int k = 0; k < count; ++k) {
      float start = float(rng() % distinct) / float(distinct);
      const int roll = int(rng() % 100);
      if (roll < 3) start = nan;
      if (roll >= 3 && roll < 6) start = -0.0f;
      const float angle = float(int(rng() % 5)) * 0.5f;
      acc.addEdgeAngleInterval(start, 1.0f, angle);
      ref.add(start, 1.0f, angle);
      // About one addition in 200 resolves in the middle of a run. The reference sorts its own
      // list with the same sortByAngle, so the additions after a resolve are also checked.
      if (rng() % 200 == 0) {
        acc.resolveEdgeAngle();
        EdgeAngleAccumulator::sortByAngle(ref.list.data(), 0, int(ref.list.size()) - 1);
      }
    }
    ASSERT_TRUE(sameIntervals(acc, ref));
  }
}

// The cases show the rule. Sorted angles form groups that reach up to 0.001 past their first
// angle. A group qualifies when its summed, clamped coverage reaches 0.6. The result is the first
// angle of the smallest qualifying group: 0 when intervals exist but none qualifies, and
// m_defaultAngle when there are none. In the last case, −0.3 covers only 0.5; 0.2 with 0.2005 and
// 0.5 both qualify, so the result is 0.2.
TEST(EdgeAngleAccumulator, ResolvesTheSmallestWellCoveredGroup) {
  struct Iv {
    float start, end, angle;
  };
  struct Case {
    const char* what;
    float defaultAngle;
    std::vector<Iv> intervals;
    float expected;
  } cases[] = {
      {"no neighbour", 3.1415927f, {}, 3.1415927f},
      {"one full neighbour", 3.1415927f, {{0, 1, 0.5f}}, 0.5f},
      {"two full neighbours", 0.0f, {{0, 1, 0.5f}, {0, 1, -0.3f}}, -0.3f},
      {"half covered falls to 0, not to the default", 3.1415927f, {{0, 0.5f, 1.0f}}, 0.0f},
      {"pieces of one angle add up", 3.1415927f, {{0, 0.35f, 1.0f}, {0.35f, 0.7f, 1.0f}}, 1.0f},
      {"angles within 0.001 group", 0.0f, {{0, 0.35f, 1.0f}, {0.35f, 0.7f, 1.0009f}}, 1.0f},
      {"angles 0.0015 apart do not", 0.0f, {{0, 0.35f, 1.0f}, {0.35f, 0.7f, 1.0015f}}, 0.0f},
      {"a group is measured from its first angle",
       0.0f,
       {{0, 0.35f, 1.0f}, {0.35f, 0.5f, 1.0009f}, {0.0f, 0.35f, 1.0018f}},
       0.0f},
      {"exactly 0.6 is enough", 0.0f, {{0, 0.3f, 2.0f}, {0.3f, 0.6f, 2.0f}}, 2.0f},
      {"overlaps are clamped and still count", 0.0f, {{0, 1, 2.0f}, {0, 1, 2.0f}}, 2.0f},
      {"smallest of the qualifying groups",
       0.0f,
       {{0, 1, 0.5f}, {0, 0.5f, -0.3f}, {0, 0.7f, 0.2f}, {0.2f, 1, 0.2005f}},
       0.2f},
  };
  for (const Case& c : cases) {
    EdgeAngleAccumulator acc;
    acc.m_defaultAngle = c.defaultAngle;
    for (const Iv& iv : c.intervals) acc.addEdgeAngleInterval(iv.start, iv.end, iv.angle);
    EXPECT_EQ(acc.resolveEdgeAngle(), c.expected) << c.what;
  }
}

// Compares the order against std::sort value by value. Equal angles are interchangeable here,
// since only m_angle is checked.
TEST(EdgeAngleAccumulator, SortOrdersByAngle) {
  // Includes repeated angles and a reversed run, which trip simple partition loops.
  std::vector<float> angles = {3, 1, 2, 2, 5, -1, 0, 2, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0, -7, 2};
  std::vector<EdgeAngleInterval> intervals;
  for (float a : angles) intervals.push_back({0, 1, a});
  EdgeAngleAccumulator::sortByAngle(intervals.data(), 0, int(intervals.size()) - 1);
  std::sort(angles.begin(), angles.end());
  for (size_t i = 0; i < angles.size(); ++i) EXPECT_EQ(intervals[i].m_angle, angles[i]) << i;
}

// A NaN angle comes back as NaN, and its code is 31, the same code as an out-of-range angle.
TEST(EdgeAngleAccumulator, NanAnglesEndTheResolution) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EdgeAngleAccumulator acc;
  acc.addEdgeAngleInterval(0, 1, nan);
  acc.addEdgeAngleInterval(0, 0.2f, nan);
  const float r = acc.resolveEdgeAngle();
  EXPECT_TRUE(std::isnan(r));
  EXPECT_EQ(W::edgeAngleCode(r), 31);
}

}  // namespace
