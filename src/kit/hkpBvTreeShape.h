#pragma once

#include "kit/hkArray.h"
#include "kit/hkpShape.h"

// A shape with a bounding-volume tree over the children of its child shape.
class hkpBvTreeShape : public hkpShape {
 public:
  enum BvTreeType : hkUint8 {
    BVTREE_MOPP = 0,
    BVTREE_TRISAMPLED_HEIGHTFIELD = 1,
    BVTREE_USER = 2,
    BVTREE_MAX = 3,
  };

  hkpBvTreeShape(hkpShapeType type, BvTreeType treeType) : hkpShape(type), m_bvTreeType(treeType) {}

  // Appends the keys of the children whose tree cells the box reaches (a conservative answer).
  virtual void queryKeysInAabb(const hkAabb& box, hkArray<hkpShapeKey>& keys) const = 0;

  BvTreeType m_bvTreeType;
};
