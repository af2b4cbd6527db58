/*
 * Default container queries that use only the key iteration. Each call walks the whole key
 * sequence again, and every key's filter info is 0.
 */
#include "kit/hkpShapeContainer.h"

int hkpShapeContainer::getNumChildShapes() const {
  int count = 0;
  for (hkpShapeKey key = getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = getNextKey(key)) ++count;
  return count;
}

void hkpShapeContainer::collectKeys(hkArray<hkpShapeKey>& keys) const {
  for (hkpShapeKey key = getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = getNextKey(key))
    keys.pushBack(key);
}

hkUint32 hkpShapeContainer::getCollisionFilterInfo(hkpShapeKey) const {
  return 0;
}
