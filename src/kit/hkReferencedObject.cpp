#include "kit/hkReferencedObject.h"

void hkReferencedObject::addReference() const {
  if (m_memSizeAndFlags == 0) return;
  ++m_referenceCount;
}

void hkReferencedObject::removeReference() const {
  if (m_memSizeAndFlags == 0) return;
  if (m_referenceCount == 0) return;  // already released: never delete twice
  if (--m_referenceCount == 0) delete this;
}
