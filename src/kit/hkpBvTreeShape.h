#pragma once

#include "kit/hkArray.h"
#include "kit/hkpShape.h"

// Receives the keys of a query of several boxes at once.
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

  static constexpr int MAX_BATCH_BOXES = 64;

  // Asks for up to MAX_BATCH_BOXES boxes at once. For each box, the keys handed to the collector
  // with its bit, in the order handed, are those queryKeysInAabb appends for it alone. By default
  // the boxes are asked one after the other.
  virtual void queryKeysInAabbs(const hkAabb* boxes, int count, hkpBoxSetKeyCollector& collector) const {
    hkArray<hkpShapeKey> keys;
    for (int i = 0; i < count && i < MAX_BATCH_BOXES; ++i) {
      keys.clear();
      queryKeysInAabb(boxes[i], keys);
      for (const hkpShapeKey key : keys) collector.addKey(key, hkUint64(1) << i);
    }
  }

  BvTreeType m_bvTreeType;
};
