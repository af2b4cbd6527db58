#include "kit/hkpSingleShapeContainer.h"

hkpSingleShapeContainer::hkpSingleShapeContainer(const hkpShape* child)
    : m_childShape(KitRef<const hkpShape>::share(child)) {}

void hkpSingleShapeContainer::setChild(const hkpShape* child) {
  // The new child's reference is taken before the old one goes: the same child stays alive.
  m_childShape = KitRef<const hkpShape>::share(child);
}

const hkpShape* hkpSingleShapeContainer::getChildShape(hkpShapeKey key, ShapeBuffer&) const {
  return key == 0 ? m_childShape.get() : nullptr;
}
