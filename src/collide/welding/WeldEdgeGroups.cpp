#include "collide/welding/WeldEdgeGroups.h"

#include <cmath>
#include <cstring>
#include <functional>
#include <utility>

#include "collide/welding/WeldTriangleCache.h"
#include "kit/Parallel.h"
#include "kit/hkAabb.h"

namespace {

// Keying a triangle's three edges takes some tens of nanoseconds: pieces of 4096 are a few tenths
// of a millisecond each, and a million triangles still give hundreds of them.
constexpr int kGrain = 4096;
constexpr size_t kPointBytes = 3 * sizeof(float);  // x, y, z
constexpr int kCellBits = 5;                       // per axis
constexpr hkUint32 kNoEdge = 0xFFFFFFFFu;
static_assert(3 * kCellBits + WeldEdgeGroups::HASH_BITS == 32, "a key is a cell and a hash");

// The bits of v (below 2^10) moved to every third place.
hkUint32 spread(hkUint32 v) {
  v = (v | (v << 16)) & 0x030000FFu;
  v = (v | (v << 8)) & 0x0300F00Fu;
  v = (v | (v << 4)) & 0x030C30C3u;
  return (v | (v << 2)) & 0x09249249u;
}

// The bits of a cell interleaved, x lowest.
hkUint32 interleave(const hkUint32 cell[3]) {
  return spread(cell[0]) | (spread(cell[1]) << 1) | (spread(cell[2]) << 2);
}

hkUint32 hashWords(const hkUint32* words, int count) {
  hkUint64 h = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < count; ++i) {
    h = (h ^ words[i]) * 0xFF51AFD7ED558CCDull;
    h ^= h >> 29;
  }
  return hkUint32(h >> 32);
}

// The box of the finite corners of every triangle, worked out in blocks.
hkAabb cornerBounds(const WeldTriangleCache& cache) {
  hkAabb all;
  all.setEmpty();
  Parallel::forBlocksJoined<hkAabb>(
      cache.getSize(), kGrain,
      [&](int begin, int end, hkAabb& box) {
        box.setEmpty();
        for (int i = begin; i < end; ++i) {
          if (!cache.isTriangle(i)) continue;
          for (const hkVector4& v : cache.getTriangle(i).m_vertices)
            if (std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z)) box.includePoint(v);
        }
      },
      [&](const hkAabb& box) { all.includeAabb(box); });
  return all;
}

}  // namespace

hkUint32 WeldEdgeGroups::segmentHash(const hkVector4& p, const hkVector4& q) {
  const hkVector4* lo = &p;
  const hkVector4* hi = &q;
  if (std::memcmp(hi, lo, kPointBytes) < 0) std::swap(lo, hi);
  hkUint32 words[6];
  std::memcpy(words, lo, kPointBytes);
  std::memcpy(words + 3, hi, kPointBytes);
  return hashWords(words, 6) >> (32 - HASH_BITS);
}

WeldEdgeGroups::WeldEdgeGroups(const WeldTriangleCache& cache) {
  const int count = cache.getSize();
  const hkAabb bounds = cornerBounds(cache);
  double scale[3];
  for (int axis = 0; axis < 3; ++axis) {
    const double extent = double(bounds.m_max(axis)) - double(bounds.m_min(axis));
    scale[axis] = extent > 0.0 ? double(1 << kCellBits) / extent : 0.0;
  }
  // The edges of entries that are no triangle sort to the end and are dropped.
  m_entries.setSize(3 * count);
  Parallel::forRange(count, kGrain, [&](int begin, int end) {
    for (int i = begin; i < end; ++i) {
      for (int f = 0; f < 3; ++f) {
        const int e = 3 * i + f;
        if (!cache.isTriangle(i)) {
          m_entries[e] = (hkUint64(kNoEdge) << 32) | hkUint32(e);
          continue;
        }
        const hkVector4& p = cache.getTriangle(i).m_vertices[f];
        const hkVector4& q = cache.getTriangle(i).m_vertices[(f + 1) % 3];
        hkUint32 cell[3];
        for (int axis = 0; axis < 3; ++axis) {
          const double mid = 0.5 * (double(p(axis)) + double(q(axis)));
          const double c = (mid - double(bounds.m_min(axis))) * scale[axis];
          cell[axis] = c >= 0.0 ? hkUint32(c < double((1 << kCellBits) - 1) ? c : (1 << kCellBits) - 1) : 0u;
        }
        const hkUint32 key = (interleave(cell) << HASH_BITS) | segmentHash(p, q);
        m_entries[e] = (hkUint64(key < kNoEdge ? key : kNoEdge - 1) << 32) | hkUint32(e);
      }
    }
  });
  Parallel::sort(m_entries.begin(), m_entries.end(), std::less<hkUint64>());
  int edges = m_entries.getSize();
  while (edges > 0 && hkUint32(m_entries[edges - 1] >> 32) == kNoEdge) --edges;
  m_entries.setSize(edges);
}
