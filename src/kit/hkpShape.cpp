/*
 * The default projection is the farthest corner of the shape's own box, with no tolerance.
 */
#include "kit/hkpShape.h"

float hkpShape::getMaximumProjection(const hkVector4& direction) const {
  hkAabb box;
  getAabb(hkTransform::getIdentity(), 0.0f, box);
  hkVector4 support;
  for (int i = 0; i < 3; ++i) support(i) = direction(i) > 0.0f ? box.m_max(i) : box.m_min(i);
  return support.dot3(direction);
}
