/*
 * Checks the float sort key against fixed values and against float order, the radix sort of
 * key-value pairs against std::stable_sort, the integer keys of box corners, and the min-x sort of
 * boxes, including its reading of trailing sentinels. Fixed seeds make every run draw the same
 * inputs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "FloatBits.h"
#include "collide/geometry/RadixSort.h"

namespace {

using tess_test::fromBits;

TEST(FloatSortKey, KnownValues) {
  struct Case {
    float value;
    uint32_t key;
  };
  const Case cases[] = {
      {1.0f, 0x5FC00000u},
      {-1.0f, 0x203FFFFFu},
      {+0.0f, 0x40000000u},
      {-0.0f, 0x3FFFFFFFu},
      {-2.0f, 0x1FFFFFFFu},
      {std::numeric_limits<float>::infinity(), 0x7FC00000u},
      {-std::numeric_limits<float>::infinity(), 0x003FFFFFu},
  };
  for (const Case& c : cases) EXPECT_EQ(floatSortKey(c.value), c.key) << c.value;
}

// Key order must be float order for every finite value, including across zero and denormals.
TEST(FloatSortKey, OrderFollowsFloatOrder) {
  std::mt19937 rng(7);
  std::vector<float> values = {0.0f,
                               -0.0f,
                               1e-45f,
                               -1e-45f,
                               1e-38f,
                               -1e-38f,
                               std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::max()};
  std::uniform_int_distribution<uint32_t> bits;
  // Random bit patterns reach denormals and both signs; NaN and the infinities are skipped by the
  // isfinite test.
  while (values.size() < 20000) {
    const float f = fromBits(bits(rng));
    if (std::isfinite(f)) values.push_back(f);
  }
  // Only neighbouring pairs of the unsorted list are compared. A pair of equal floats such as 0.0f
  // and -0.0f passes both order checks untouched, and only the sign test below tells their keys
  // apart.
  for (size_t i = 1; i < values.size(); ++i) {
    const float a = values[i - 1], b = values[i];
    const uint32_t ka = floatSortKey(a), kb = floatSortKey(b);
    if (a < b) {
      EXPECT_LE(ka, kb) << a << " " << b;
    }
    if (b < a) {
      EXPECT_LE(kb, ka) << a << " " << b;
    }
    // Every key fits in 31 bits, and the upper half of that range holds exactly the values without
    // a sign bit, so negative zero keys into the lower half.
    EXPECT_LE(ka, 0x7FFFFFFFu);
    EXPECT_EQ(ka >= 0x40000000u, !std::signbit(a)) << a;
  }
}

TEST(RadixSort, StableOnAllKeyBytes) {
  // Counts 0, 4 and 8 cover empty and short input; the larger counts run long passes.
  for (int count : {0, 4, 8, 1000, 40000}) {
    std::mt19937 rng(count);
    // Few distinct values per byte so ties are common in every pass.
    std::uniform_int_distribution<uint32_t> byte(0, 3);
    std::vector<SortKeyValuePair> pairs(count), scratch(count);
    for (int i = 0; i < count; ++i) {
      const uint32_t key = byte(rng) | byte(rng) << 8 | byte(rng) << 16 | (byte(rng) * 60) << 24;
      // The value is the input position, so values matching those of std::stable_sort prove the
      // radix sort stable.
      pairs[i] = {key, static_cast<uint32_t>(i)};
    }
    std::vector<SortKeyValuePair> expected = pairs;
    std::stable_sort(expected.begin(), expected.end(),
                     [](const SortKeyValuePair& a, const SortKeyValuePair& b) { return a.key < b.key; });
    radixSortKeyValuePairs(pairs.data(), count, scratch.data());
    for (int i = 0; i < count; ++i) {
      ASSERT_EQ(pairs[i].key, expected[i].key) << count << " at " << i;
      ASSERT_EQ(pairs[i].value, expected[i].value) << count << " at " << i;
    }
  }
}

TEST(SortableIntBox, KeysOfBoxCorners) {
  const hkAabb corners(hkVector4(-1.0f, 0.0f, -0.0f, 123.0f), hkVector4(1.0f, -2.0f, 1.0f, -5.0f));
  SortableIntBox box;
  // Corners are keyed as given: y has min 0 above max -2 and nothing swaps them, and w gets no
  // key.
  setSortableIntBox(box, corners, 17);
  EXPECT_EQ(box.minKeys[0], 0x203FFFFFu);
  EXPECT_EQ(box.minKeys[1], 0x40000000u);
  EXPECT_EQ(box.minKeys[2], 0x3FFFFFFFu);
  EXPECT_EQ(box.index, 17);
  // Each max key is the key of the coordinate plus one: 1.0f keys to 0x5FC00000 in KnownValues and
  // to 0x5FC00001 here.
  EXPECT_EQ(box.maxKeys[0], 0x5FC00001u);
  EXPECT_EQ(box.maxKeys[1], 0x20000000u);
  EXPECT_EQ(box.maxKeys[2], 0x5FC00001u);
}

// Counts that are not multiples of 4 read the sentinels after the records and must sort exactly as
// the padded ones; equal keys keep their input order.
TEST(SortIntBoxesByMinX, AnyCountWithSentinels) {
  for (int count : {1, 2, 3, 4, 5, 7, 257}) {
    std::mt19937 rng(count);
    std::uniform_int_distribution<int> pick(-4, 4);
    // Four slots past count hold sentinels with index -7, which the sort may read but must leave
    // in place.
    std::vector<SortableIntBox> records(count + 4);
    for (int i = 0; i < count; ++i) {
      // x takes nine values in steps of 0.5, so ties are common and the order of equal keys is
      // tested.
      const float x = pick(rng) * 0.5f;
      setSortableIntBox(records[i], hkAabb(hkVector4(x, 0, 0), hkVector4(x, 0, 0)), i);
    }
    for (int i = count; i < count + 4; ++i) {
      records[i] = SortableIntBox{{kSentinelSortKey, 0, 0}, -7, {0, 0, 0}};
    }
    std::vector<SortableIntBox> expected(records.begin(), records.begin() + count);
    std::stable_sort(expected.begin(), expected.end(), [](const SortableIntBox& a, const SortableIntBox& b) {
      return a.minKeys[0] < b.minKeys[0];
    });
    sortIntBoxesByMinX(records.data(), count);
    for (int i = 0; i < count; ++i) ASSERT_EQ(records[i].index, expected[i].index) << count << " at " << i;
    for (int i = count; i < count + 4; ++i) EXPECT_EQ(records[i].index, -7) << "sentinel overwritten";
  }
}

}  // namespace
