/*
 * Keeps a hash map from each vertex's exact bit pattern to its first index, updated incrementally.
 * findOrAdd first indexes any vertices appended since the last call. It then either returns the
 * mapped index or appends the point. m_indexed records how far the array has been indexed, and
 * clear() resets both the map and that count.
 */
#include "collide/compressed_mesh/ExactVertexLookup.h"

#include <cmath>
#include <cstring>

#include "kit/hkCheck.h"

std::size_t ExactVertexLookup::KeyHash::operator()(const Key& k) const {
  // Mixes each of the four component words into the running value in turn.
  hkUint64 h = 0x9E3779B97F4A7C15ull;
  for (hkUint32 b : k.m_bits) {
    h ^= b;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 32;
  }
  return std::size_t(h);
}

bool ExactVertexLookup::makeKey(const hkVector4& point, Key& key) {
  for (int c = 0; c < 4; ++c) {
    const float v = point(c);
    if (std::isnan(v)) return false;
    // Both zeros map to the +0 pattern so points that compare equal share a key.
    const float canonical = v == 0.0f ? 0.0f : v;  // -0 and +0 are equal
    std::memcpy(&key.m_bits[c], &canonical, 4);
  }
  return true;
}

void ExactVertexLookup::catchUp(const hkArray<hkVector4>& vertices) {
  HK_CHECK(vertices.getSize() >= m_indexed);
  // A shrunken array cannot match the index, so it is rebuilt from the start.
  if (vertices.getSize() < m_indexed) clear();
  for (int i = m_indexed; i < vertices.getSize(); ++i) {
    Key key;
    // emplace leaves an existing key untouched, so duplicates keep the lowest index, as a forward
    // scan would find it.
    if (makeKey(vertices[i], key)) m_first.emplace(key, i);
  }
  m_indexed = vertices.getSize();
}

int ExactVertexLookup::findOrAdd(hkArray<hkVector4>& vertices, const hkVector4& point) {
  catchUp(vertices);
  Key key;
  const bool comparable = makeKey(point, key);
  if (comparable) {
    auto found = m_first.find(key);
    if (found != m_first.end()) {
      const int i = found->second;
      // Checks the stored index against the actual array before trusting it.
      if (i < vertices.getSize() && vertices[i].equals4(point)) return i;
      // The array was replaced behind the lookup's back: index it again.
      clear();
      return findOrAdd(vertices, point);
    }
  }
  vertices.pushBack(point);
  const int added = vertices.getSize() - 1;
  // A point with a NaN gets no key, so every such point is appended anew.
  if (comparable) m_first.emplace(key, added);
  m_indexed = vertices.getSize();
  return added;
}

void ExactVertexLookup::clear() {
  m_first.clear();
  m_indexed = 0;
}
