#include "kit/hkpSingleShapeContainer.h"

hkpSingleShapeContainer::hkpSingleShapeContainer(const hkpShape* child) {
  setChild(child);
}

hkpSingleShapeContainer::~hkpSingleShapeContainer() {
  setChild(nullptr);
}

void hkpSingleShapeContainer::setChild(const hkpShape* child) {
  if (child) child->addReference();
  if (m_childShape) m_childShape->removeReference();
  m_childShape = child;
}

const hkpShape* hkpSingleShapeContainer::getChildShape(hkpShapeKey key, ShapeBuffer&) const {
  return key == 0 ? m_childShape : nullptr;
}
