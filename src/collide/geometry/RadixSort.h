// Integer radix sort of key-value pairs and the float sort keys it runs on.
#pragma once

#include <cstdint>

#include "kit/hkAabb.h"

// One entry of the radix sort: sorted by key, the value rides along.
struct SortKeyValuePair {
  uint32_t key;
  uint32_t value;
};

// Box of one vertex in integer sort keys, as the vertex merge sweeps it.
struct SortableIntBox {
  uint32_t minKeys[3];
  int32_t index;  // -1 once the vertex has been merged into another
  uint32_t maxKeys[3];
};

// Key of a float whose unsigned order is the order of the floats. Non-negative values map to
// 0x40000000..0x7FFFFFFF, negative ones to 0..0x3FFFFFFF; -0.0 sits one below +0.0.
uint32_t floatSortKey(float value);

// Sentinel key placed after the real boxes; above every key floatSortKey produces.
constexpr uint32_t kSentinelSortKey = 0xFFFFFFFFu;

// Fills one record from a box (w unused) and a vertex index.
void setSortableIntBox(SortableIntBox& record, const hkAabb& box, int32_t index);

// Stable sort of the pairs by key, four byte passes, least significant first. `scratch` must hold
// `count` pairs. The result is in `pairs`.
void radixSortKeyValuePairs(SortKeyValuePair* pairs, int count, SortKeyValuePair* scratch);

// Stable sort of the first `count` records by their minimum-x key. The caller provides sentinel
// records (minimum-x key kSentinelSortKey) after them up to the next multiple of 4.
void sortIntBoxesByMinX(SortableIntBox* records, int count);
