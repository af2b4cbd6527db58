/*
 * A MOPP tree shape over one child: both the container that decodes keys and the bounding box come
 * from the child.
 */
#include "collide/mopp/hkpMoppBvTreeShape.h"

hkpMoppBvTreeShape::hkpMoppBvTreeShape(const hkpShape* child, const hkpMoppCode* code)
    : hkMoppBvTreeShapeBase(HK_SHAPE_MOPP, code), m_child(child) {}

const hkpShapeContainer* hkpMoppBvTreeShape::getContainer() const {
  const hkpShape* child = m_child.getChild();
  return child ? child->getContainer() : nullptr;
}

void hkpMoppBvTreeShape::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const {
  const hkpShape* child = m_child.getChild();
  if (child) {
    child->getAabb(localToWorld, tolerance, out);
  } else {
    // Without a child there is nothing to bound, so the box is empty.
    out.setEmpty();
  }
}
