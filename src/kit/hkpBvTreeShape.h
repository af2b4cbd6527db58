#pragma once

#include "kit/hkArray.h"
#include "kit/hkpShape.h"

// Receives the keys of a query of several boxes in one walk.
class hkpBoxSetKeyCollector {
 public:
  // A key reached by the boxes in the set (bit i for box i).
  virtual void addKey(hkpShapeKey key, hkUint64 boxes) = 0;

 protected:
  ~hkpBoxSetKeyCollector() = default;
};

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

  // Appends the first maxKeys of the keys queryKeysInAabb appends for the box (all of them when
  // there are fewer), in the same order. A tree whose walk can stop early answers this for less.
  virtual void queryFirstKeysInAabb(const hkAabb& box, int maxKeys, hkArray<hkpShapeKey>& keys) const {
    hkArray<hkpShapeKey> all;
    queryKeysInAabb(box, all);
    if (maxKeys < all.getSize()) all.setSize(maxKeys < 0 ? 0 : maxKeys);
    keys.append(all.getData(), all.getSize());
  }

  static constexpr int MAX_BATCH_BOXES = 64;

  // Asks for up to MAX_BATCH_BOXES boxes in one walk. For each box, the keys handed to the collector
  // with its bit, in the order handed, are those queryKeysInAabb appends for it alone.
  virtual void queryKeysInAabbs(const hkAabb* boxes, int count, hkpBoxSetKeyCollector& collector) const = 0;

  BvTreeType m_bvTreeType;
};
