#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "collide/mopp/hkpMoppDefaultSplitter.h"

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
  hkpMoppDefaultSplitter::sortPrimitivesByMin(records.data(), pad, pad + n - 1);
  scalarSort(expected.data(), pad, pad + n - 1);
  ASSERT_EQ(std::memcmp(records.data(), expected.data(), records.size() * sizeof(MoppPrimitiveRecord)), 0)
      << "kind " << int(kind) << ", " << n << " records";
}

TEST(hkpMoppDefaultSplitterSort, LeavesTheScalarLoopsOrder) {
  std::mt19937 rng(2024);
  std::uniform_int_distribution<int> size(0, 5000);
  const Kind kinds[] = {Kind::FewValues, Kind::SomeValues,  Kind::ManyValues, Kind::Sorted,
                        Kind::Reversed,  Kind::SignedZeros, Kind::SortedRuns};
  for (const Kind kind : kinds) {
    // Every small size, around the block sizes the partition works in, then random ones.
    for (int n = 0; n <= 600; ++n) expectSameAsScalar(kind, n, rng);
    for (int r = 0; r < 60; ++r) expectSameAsScalar(kind, size(rng), rng);
  }
  // Large enough for the two sides to be sorted at once.
  for (const Kind kind : kinds) expectSameAsScalar(kind, 150000, rng);
  expectSameAsScalar(Kind::FewValues, 400000, rng);
  expectSameAsScalar(Kind::ManyValues, 400000, rng);
}

}  // namespace
