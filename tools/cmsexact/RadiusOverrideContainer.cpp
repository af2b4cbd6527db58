/*
 * Forwards each child lookup to the wrapped container and, when the result is a triangle,
 * overwrites its radius in that triangle.
 */
#include "RadiusOverrideContainer.h"

#include "kit/hkpTriangleShape.h"

const hkpShape* RadiusOverrideContainer::getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const {
  const hkpShape* shape = m_inner.getChildShape(key, buffer);
  if (shape && shape->getType() == HK_SHAPE_TRIANGLE) {
    // The triangle lives in the caller's buffer.
    static_cast<hkpTriangleShape*>(const_cast<hkpShape*>(shape))->m_radius = m_radius;
  }
  return shape;
}
