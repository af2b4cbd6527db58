/*
 * Finds the largest child projection by walking every key, with one shared buffer for decoding the
 * children. The welding setters do nothing here.
 */
#include "kit/hkpShapeCollection.h"

float hkpShapeCollection::getMaximumProjection(const hkVector4& direction) const {
  // If no child decodes, the result stays at -3.40282e38.
  float best = -3.40282e38f;
  ShapeBuffer buffer;
  for (hkpShapeKey key = getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = getNextKey(key)) {
    const hkpShape* child = getChildShape(key, buffer);
    if (!child) continue;
    float p = child->getMaximumProjection(direction);
    if (p > best) best = p;
  }
  return best;
}

void hkpShapeCollection::initWeldingInfo(hkpWeldingUtility::WeldingType) {}

void hkpShapeCollection::setWeldingInfo(hkpShapeKey, hkUint16) {}
