// Runs MOPP byte code against an axis-aligned box and collects the shape keys it reaches.
#pragma once

#include "kit/hkAabb.h"
#include "kit/hkArray.h"
#include "kit/hkpShape.h"

class hkpMoppCode;

class MoppAabbQueryMachine {
 public:
  // Appends the keys of every terminal the box reaches, in the order the paths reach them; a
  // key may come more than once. The box is expected clipped to the code's space already. A
  // null or empty code, or a box with a coordinate that is not finite, adds no key.
  static void collectKeysInAabb(const hkpMoppCode* code, const hkAabb& box, hkArray<hkpShapeKey>& keys);

  // The same on raw code bytes; offset holds origin x, y, z and scale w.
  static void collectKeysInAabb(const hkVector4& offset, const hkUint8* data, int size, const hkAabb& box,
                                hkArray<hkpShapeKey>& keys);

  // Appends the first maxKeys of the keys collectKeysInAabb appends (all of them when there are
  // fewer), in the same order; the walk ends as soon as it has them.
  static void collectFirstKeysInAabb(const hkVector4& offset, const hkUint8* data, int size, const hkAabb& box,
                                     int maxKeys, hkArray<hkpShapeKey>& keys);

 private:
  template <bool kFirstKeysOnly>
  class Walk;
};
