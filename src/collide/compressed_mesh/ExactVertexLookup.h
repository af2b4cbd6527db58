// Constant-time form of "the first vertex equal to this point, else append it".
#pragma once

#include <cstddef>
#include <unordered_map>

#include "kit/hkArray.h"
#include "kit/hkVector4.h"

// Answers exactly as a scan from the start for the first vertex equal to the point in all four
// components (float equality: -0 equals +0, NaN equals nothing). The array may only grow between
// clear() calls; vertices appended without the lookup are picked up on the next call.
class ExactVertexLookup {
 public:
  int findOrAdd(hkArray<hkVector4>& vertices, const hkVector4& point);
  void clear();

 private:
  struct Key {
    hkUint32 m_bits[4];
    bool operator==(const Key& o) const {
      return m_bits[0] == o.m_bits[0] && m_bits[1] == o.m_bits[1] && m_bits[2] == o.m_bits[2] &&
             m_bits[3] == o.m_bits[3];
    }
  };
  struct KeyHash {
    std::size_t operator()(const Key& k) const;
  };

  // False for a point with a NaN component, which no vertex equals.
  static bool makeKey(const hkVector4& point, Key& key);
  void catchUp(const hkArray<hkVector4>& vertices);

  std::unordered_map<Key, int, KeyHash> m_first;
  int m_indexed = 0;
};
