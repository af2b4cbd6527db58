/*
 * Maps floats to unsigned keys that sort in the same order as the floats, then radix-sorts
 * key-value pairs in four stable byte passes. Vertex boxes are sorted by their minimum-x key by
 * sorting (key, record position) pairs and then gathering the records in that order.
 */
#include "collide/geometry/RadixSort.h"

#include <cstring>

#include "kit/hkCheck.h"
#include "kit/hkMemoryRouter.h"

uint32_t floatSortKey(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  // Negative floats have every bit flipped, so larger magnitudes sort lower, and the others get
  // the sign bit set. The shift drops the lowest bit, so floats that differ only there share a
  // key. Example: 1.0f (0x3F800000) gives 0x5FC00000.
  const uint32_t mask = (bits & 0x80000000u) ? 0xFFFFFFFFu : 0x80000001u;
  return (bits ^ mask) >> 1;
}

void setSortableIntBox(SortableIntBox& record, const hkAabb& box, int32_t index) {
  for (int i = 0; i < 3; ++i) record.minKeys[i] = floatSortKey(box.m_min(i));
  record.index = index;
  // The +1 lets a minimum key equal to this float's key still count as inside the box. The largest
  // result, 0x80000000, stays below the sentinel.
  for (int i = 0; i < 3; ++i) record.maxKeys[i] = floatSortKey(box.m_max(i)) + 1;
}

namespace {

// Walks `src` in order and drops every pair at the next free slot of its byte value, so equal
// keys keep their order.
void distribute(const SortKeyValuePair* src, SortKeyValuePair* dst, int count, uint32_t* positions,
                int shift) {
  for (int i = 0; i < count; ++i) {
    const uint32_t slot = (src[i].key >> shift) & 0xFFu;
    dst[positions[slot]++] = src[i];
  }
}

}  // namespace

void radixSortKeyValuePairs(SortKeyValuePair* pairs, int count, SortKeyValuePair* scratch) {
  if (count <= 0) return;
  uint32_t table[4][256] = {};
  for (int i = 0; i < count; ++i) {
    const uint32_t key = pairs[i].key;
    ++table[0][key & 0xFFu];
    ++table[1][(key >> 8) & 0xFFu];
    ++table[2][(key >> 16) & 0xFFu];
    ++table[3][key >> 24];
  }
  // Turns each byte's counts into starting offsets: counts 2, 0, 3 give offsets 0, 2, 2.
  for (auto& counts : table) {
    uint32_t sum = 0;
    for (uint32_t& c : counts) {
      const uint32_t n = c;
      c = sum;
      sum += n;
    }
  }
  // There is an even number of passes, alternating between the two buffers, so the sorted pairs
  // end up back in `pairs`.
  distribute(pairs, scratch, count, table[0], 0);
  distribute(scratch, pairs, count, table[1], 8);
  distribute(pairs, scratch, count, table[2], 16);
  distribute(scratch, pairs, count, table[3], 24);
}

void sortIntBoxesByMinX(SortableIntBox* records, int count) {
  if (count <= 0) return;
  // Five records pad to eight. The pad slots are read as records, so the caller must have set them
  // as sentinels.
  const int padded = (count + 3) & ~3;
#if HK_CHECKS_ON
  for (int i = count; i < padded; ++i) HK_CHECK(records[i].minKeys[0] == kSentinelSortKey);
#endif
  hkLocalBuffer<SortKeyValuePair> pairs(padded);
  hkLocalBuffer<SortKeyValuePair> scratch(padded);
  for (int i = 0; i < padded; ++i) pairs[i] = {records[i].minKeys[0], static_cast<uint32_t>(i)};
  radixSortKeyValuePairs(pairs.begin(), padded, scratch.begin());

  // Sentinels sort after every real record, so the first `count` pairs name exactly the real ones.
  hkLocalBuffer<SortableIntBox> sorted(count);
  for (int i = 0; i < count; ++i) sorted[i] = records[pairs[i].value];
  std::memcpy(records, sorted.begin(), sizeof(SortableIntBox) * count);
}
