// The edges two-sided welding works on, in groups that share one tree query: the edges of a group
// (almost always) lie on one segment, either way round, such as the edges of neighbours across it
// or of copies of a triangle. Groups come in the order of a walk through space (cells along a
// Z-order curve), which keeps the queries of neighbouring groups close together.
#pragma once

#include "kit/hkArray.h"
#include "kit/hkBaseTypes.h"
#include "kit/hkVector4.h"

class WeldTriangleCache;

class WeldEdgeGroups {
 public:
  // Every edge of a triangle of the cache. Sorts on several threads; the groups and their order do
  // not depend on the number of threads.
  explicit WeldEdgeGroups(const WeldTriangleCache& cache);
  WeldEdgeGroups(const WeldEdgeGroups&) = delete;
  WeldEdgeGroups& operator=(const WeldEdgeGroups&) = delete;

  int getNumEdges() const { return m_entries.getSize(); }
  // Edge k: corner getEdge(k) % 3 to the next corner of cache entry getEdge(k) / 3. The edges of
  // a group stand together, in ascending order.
  int getEdge(int k) const { return int(hkUint32(m_entries[k])); }
  bool startsGroup(int k) const { return k == 0 || (m_entries[k] >> 32) != (m_entries[k - 1] >> 32); }

  // The part of a group's key that comes from the segment's end points (all bits of x, y, z,
  // either way round); the rest is the cell of its midpoint. Segments with the same key share a
  // group, rarely without being the same.
  static constexpr int HASH_BITS = 17;
  static hkUint32 segmentHash(const hkVector4& p, const hkVector4& q);

 private:
  // The group's key (the cell of the segment's midpoint along the walk, then a hash of its end
  // points) in the high half, the edge in the low half.
  hkArray<hkUint64> m_entries;
};
