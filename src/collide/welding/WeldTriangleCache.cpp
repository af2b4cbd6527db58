#include "collide/welding/WeldTriangleCache.h"

#include <algorithm>
#include <functional>
#include <utility>
#include <vector>

#include "collide/welding/WeldTriangleGeometry.h"
#include "kit/Parallel.h"
#include "kit/hkpTriangleShape.h"
#include "kit/hkpTriangleUtil.h"

namespace {

// Decoding a triangle (its corners, normal and degenerate test) takes a few hundred nanoseconds:
// a piece of 2048 is about half a millisecond, well above what handing it to a thread costs.
constexpr int kDecodeGrain = 2048;

}  // namespace

WeldTriangleCache::WeldTriangleCache(const hkpShapeContainer& container) : m_container(container) {
  container.collectKeys(m_keys);
  const int count = m_keys.getSize();
  m_flags.setSize(count);
  m_triangles.setSize(count);
  m_normals.setSize(count);
  Parallel::forRange(count, kDecodeGrain, [this](int begin, int end) {
    hkpShapeBuffer buffer;
    for (int i = begin; i < end; ++i) {
      const hkpShape* shape = m_container.getChildShape(m_keys[i], buffer);
      if (shape == nullptr || shape->getType() != HK_SHAPE_TRIANGLE) {
        m_flags[i] = 0;
        continue;
      }
      const hkpTriangleShape& t = *static_cast<const hkpTriangleShape*>(shape);
      Triangle& cached = m_triangles[i];
      for (int v = 0; v < 3; ++v) cached.m_vertices[v] = t.getVertex(v);
      m_normals[i] = WeldTriangleGeometry::triangleNormal(t.m_vertexA, t.m_vertexB, t.m_vertexC);
      for (int j = 0; j < 3; ++j)
        cached.m_edgeDirections[j] = WeldTriangleGeometry::edgeDirection(cached.m_vertices, j);
      WeldTriangleGeometry::prismPlanes(cached.m_vertices, m_normals[i], WeldTriangleGeometry::PRISM_MARGIN,
                                        cached.m_prism);
      const bool degenerate = isTriangleDegenerate(t.m_vertexA, t.m_vertexB, t.m_vertexC,
                                                   WeldTriangleGeometry::DEGENERATE_TOLERANCE);
      m_flags[i] = hkUint8(FLAG_TRIANGLE | (degenerate ? FLAG_DEGENERATE : 0));
    }
  });
  buildIndex();
}

void WeldTriangleCache::buildIndex() {
  const int count = m_keys.getSize();
  if (count == 0) return;
  if (std::is_sorted(m_keys.begin(), m_keys.end())) {
    m_sortedKeys = m_keys;
  } else {
    std::vector<std::pair<hkpShapeKey, int>> order(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) order[size_t(i)] = {m_keys[i], i};
    // By key, then by index: equal keys keep their order.
    Parallel::sort(order.begin(), order.end(), std::less<std::pair<hkpShapeKey, int>>());
    m_sortedKeys.setSize(count);
    m_sortedIndices.setSize(count);
    for (int i = 0; i < count; ++i) {
      m_sortedKeys[i] = order[size_t(i)].first;
      m_sortedIndices[i] = order[size_t(i)].second;
    }
  }
  // About one bucket per key; keys that lie close together (those of one chunk) share buckets.
  const hkUint64 largest = m_sortedKeys.back();
  m_shift = 0;
  while ((largest >> m_shift) >= hkUint64(count)) ++m_shift;
  const int buckets = int(largest >> m_shift) + 1;
  m_bucketStarts.setSize(buckets + 1);
  int k = 0;
  for (int b = 0; b <= buckets; ++b) {
    while (k < count && (hkUint64(m_sortedKeys[k]) >> m_shift) < hkUint64(b)) ++k;
    m_bucketStarts[b] = k;
  }
}

int WeldTriangleCache::find(hkpShapeKey key) const {
  if (m_sortedKeys.isEmpty()) return -1;
  const hkUint64 bucket = hkUint64(key) >> m_shift;
  if (bucket + 1 >= hkUint64(m_bucketStarts.getSize())) return -1;
  const hkpShapeKey* first = m_sortedKeys.begin() + m_bucketStarts[int(bucket)];
  const hkpShapeKey* last = m_sortedKeys.begin() + m_bucketStarts[int(bucket) + 1];
  if (first == last || key < *first || key > last[-1]) return -1;
  // The keys of a chunk's triangles of one winding run in nearly even steps (a strip's start skips
  // a few): a key's place lies close to where the key lies between the bucket's first and last.
  const hkUint64 span = hkUint64(last[-1]) - hkUint64(*first);
  const hkUint64 steps = hkUint64(last - first - 1);
  const hkpShapeKey* found = span == 0 ? first : first + (hkUint64(key) - hkUint64(*first)) * steps / span;
  // A few steps from there, then a search of the rest.
  constexpr int kNearSteps = 16;
  if (*found < key) {
    const hkpShapeKey* end = last - found > kNearSteps ? found + kNearSteps : last;
    while (found < end && *found < key) ++found;
    if (found == end && end != last) found = std::lower_bound(end, last, key);
  } else if (*found > key) {
    const hkpShapeKey* begin = found - first > kNearSteps ? found - kNearSteps : first;
    while (found > begin && found[-1] >= key) --found;
    if (found == begin && begin != first) found = std::lower_bound(first, begin, key);
  }
  if (found == last || *found != key) return -1;
  const int position = int(found - m_sortedKeys.begin());
  return m_sortedIndices.isEmpty() ? position : m_sortedIndices[position];
}
