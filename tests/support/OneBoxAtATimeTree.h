// A stand-in tree for tests: it answers a set of boxes one box after the other, through its
// single-box query, which is what a batched query must equal.
#pragma once

#include "kit/hkpBvTreeShape.h"

class OneBoxAtATimeTree : public hkpBvTreeShape {
 public:
  OneBoxAtATimeTree() : hkpBvTreeShape(HK_SHAPE_MOPP, BVTREE_USER) {}

  void queryKeysInAabbs(const hkAabb* boxes, int count, hkpBoxSetKeyCollector& collector) const override {
    hkArray<hkpShapeKey> keys;
    for (int i = 0; i < count && i < MAX_BATCH_BOXES; ++i) {
      keys.clear();
      queryKeysInAabb(boxes[i], keys);
      for (const hkpShapeKey key : keys) collector.addKey(key, hkUint64(1) << i);
    }
  }
};
