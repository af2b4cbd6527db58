#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "collide/mopp/sortPrimitivesByMin.h"

namespace {

// The plain scan loop the sort must match exchange for exchange, equal minima included.
void scalarSort(MoppPrimitiveRecord* a, int lo, int hi) {
  while (lo < hi) {
    const float p = a[(lo + hi) >> 1].m_min;
    int i = lo, j = hi;
    do {
      while (a[i].m_min < p) ++i;
      while (p < a[j].m_min) --j;
      if (j < i) break;
      if (j != i) std::swap(a[i], a[j]);
      ++i;
      --j;
    } while (i <= j);
    if (j - lo < hi - i) {
      if (lo < j) scalarSort(a, lo, j);
      lo = i;
    } else {
      if (i < hi) scalarSort(a, i, hi);
      hi = j;
    }
  }
}

enum class Kind { FewValues, SomeValues, ManyValues, Sorted, Reversed, SignedZeros, SortedRuns };

std::vector<float> minima(Kind kind, int n, std::mt19937& rng) {
  std::vector<float> v(std::size_t(n), 0.0f);
  std::uniform_int_distribution<int> few(0, 3), some(0, 40);
  std::uniform_real_distribution<float> any(-1000.0f, 1000.0f);
  for (int k = 0; k < n; ++k) {
    float& x = v[std::size_t(k)];
    switch (kind) {
      case Kind::FewValues:
        x = float(few(rng));
        break;
      case Kind::SomeValues:
      case Kind::SortedRuns:
        x = float(some(rng)) * 0.25f;
        break;
      case Kind::ManyValues:
        x = any(rng);
        break;
      case Kind::Sorted:
      case Kind::Reversed:
        x = float(k / 3);
        break;
      case Kind::SignedZeros: {
        const float values[] = {0.0f, -0.0f, 1.0f, -1.0f, -0.0f};
        x = values[few(rng)];
        break;
      }
    }
  }
  if (kind == Kind::Reversed) std::reverse(v.begin(), v.end());
  if (kind == Kind::SortedRuns) {
    // Long ascending stretches with a few records out of place.
    std::sort(v.begin(), v.end());
    for (int k = 0; k < n / 50; ++k) std::swap(v[rng() % std::size_t(n)], v[rng() % std::size_t(n)]);
  }
  return v;
}

// Every record, bit for bit: -0.0 and +0.0 are told apart here though the sort sees them equal.
void expectSameAsScalar(Kind kind, int n, std::mt19937& rng) {
  const std::vector<float> mins = minima(kind, n, rng);
  // Guards around the range catch writes outside it.
  const int pad = 3;
  std::vector<MoppPrimitiveRecord> records(std::size_t(n + 2 * pad));
  for (int k = 0; k < n + 2 * pad; ++k) {
    const bool inside = k >= pad && k < n + pad;
    records[std::size_t(k)] = {hkUint32(k), hkUint32(k * 7), inside ? mins[std::size_t(k - pad)] : -5.0f,
                               float(k), hkUint32(~k)};
  }
  std::vector<MoppPrimitiveRecord> expected = records;
  sortPrimitivesByMin(records.data(), pad, pad + n - 1);
  scalarSort(expected.data(), pad, pad + n - 1);
  ASSERT_EQ(std::memcmp(records.data(), expected.data(), records.size() * sizeof(MoppPrimitiveRecord)), 0)
      << "kind " << int(kind) << ", " << n << " records";
}

TEST(sortPrimitivesByMin, LeavesTheScalarLoopsOrder) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> size(0, 5000);
  const Kind kinds[] = {Kind::FewValues, Kind::SomeValues,  Kind::ManyValues, Kind::Sorted,
                        Kind::Reversed,  Kind::SignedZeros, Kind::SortedRuns};
  for (const Kind kind : kinds) {
    // Every small size, around the block sizes the partition works in, then random ones.
    for (int n = 0; n <= 600; ++n) expectSameAsScalar(kind, n, rng);
    for (int r = 0; r < 60; ++r) expectSameAsScalar(kind, size(rng), rng);
  }
  // Large enough for the two sides to be sorted in parallel.
  for (const Kind kind : kinds) expectSameAsScalar(kind, 150000, rng);
  expectSameAsScalar(Kind::FewValues, 400000, rng);
  expectSameAsScalar(Kind::ManyValues, 400000, rng);
}

TEST(sortPrimitivesByMin, OrdersByMinAndStopsOnNotANumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> value(0, 20);
  for (int n : {1, 2, 3, 17, 1000}) {
    std::vector<MoppPrimitiveRecord> records(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) records[i] = {hkUint32(i), 0, float(value(rng)), 0.0f, 0};
    sortPrimitivesByMin(records.data(), 0, n - 1);
    for (int i = 1; i < n; ++i) EXPECT_LE(records[i - 1].m_min, records[i].m_min);
    std::vector<hkUint32> keys;
    for (const MoppPrimitiveRecord& r : records) keys.push_back(r.m_key);
    std::sort(keys.begin(), keys.end());
    for (int i = 0; i < n; ++i) EXPECT_EQ(keys[i], hkUint32(i));

    // Unordered values must neither hang the sort nor send it out of the range.
    for (int i = 0; i < n; i += 3) records[i].m_min = nan;
    sortPrimitivesByMin(records.data(), 0, n - 1);
  }
}

// Equal minima leave the sort in the order its exchanges give them, not in input order: cuts
// between records that share a vertex depend on it, and so do the code bytes.
TEST(sortPrimitivesByMin, LeavesEqualMinimaInItsExchangeOrder) {
  struct Case {
    std::vector<float> mins;
    std::vector<hkUint32> keys;
  };
  const Case cases[] = {
      {{1, 1}, {1, 0}},
      {{2, 0, 2, 1, 0, 2, 1, 2, 0}, {4, 8, 1, 6, 3, 7, 0, 2, 5}},
      {{3, 3, 1, 3, 1, 2, 3, 1, 3, 2, 1, 3}, {7, 4, 2, 10, 9, 5, 1, 0, 11, 6, 3, 8}},
  };
  for (const Case& c : cases) {
    std::vector<MoppPrimitiveRecord> records;
    for (std::size_t i = 0; i < c.mins.size(); ++i) records.push_back({hkUint32(i), 0, c.mins[i], 0.0f, 0});
    sortPrimitivesByMin(records.data(), 0, int(records.size()) - 1);
    std::vector<hkUint32> keys;
    for (const MoppPrimitiveRecord& r : records) keys.push_back(r.m_key);
    EXPECT_EQ(keys, c.keys);
  }
}

// Ranges of one repeated minimum (copies of a primitive) are put in the scalar loop's order
// without its passes; a range with one differing minimum still goes through them.
TEST(sortPrimitivesByMin, EqualMinimaEndInTheScalarLoopsOrder) {
  for (int n = 1; n <= 700; n += (n < 80 ? 1 : 37)) {
    // Both zeros compare equal.
    for (const auto& values : {std::make_pair(0.0f, -0.0f), std::make_pair(2.5f, 2.5f)}) {
      std::vector<MoppPrimitiveRecord> records, expected;
      for (int i = 0; i < n; ++i)
        records.push_back({hkUint32(i), 0, i % 3 == 1 ? values.second : values.first, 0.0f, 0});
      expected = records;
      sortPrimitivesByMin(records.data(), 0, n - 1);
      scalarSort(expected.data(), 0, n - 1);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(records[std::size_t(i)].m_key, expected[std::size_t(i)].m_key) << n << " " << i;
      if (n < 3) continue;
      records[std::size_t(n / 2)].m_min = 7.0f;
      expected = records;
      sortPrimitivesByMin(records.data(), 0, n - 1);
      scalarSort(expected.data(), 0, n - 1);
      for (int i = 0; i < n; ++i)
        ASSERT_EQ(records[std::size_t(i)].m_key, expected[std::size_t(i)].m_key) << n << " " << i;
    }
  }
}

}  // namespace
