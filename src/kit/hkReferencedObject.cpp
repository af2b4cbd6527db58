/*
 * Counts references of counted objects only, deleting the object when its count reaches zero; a
 * count already at zero is never decremented again.
 */
#include "kit/hkReferencedObject.h"

#include "kit/hkCheck.h"

void hkReferencedObject::addReference() const {
  if (m_memSizeAndFlags == 0) return;
  HK_CHECK(m_referenceCount > 0 && m_referenceCount < 0xffff);
  ++m_referenceCount;
}

void hkReferencedObject::removeReference() const {
  if (m_memSizeAndFlags == 0) return;
  HK_CHECK(m_referenceCount > 0);
  if (m_referenceCount == 0) return;  // already released: never delete twice
  if (--m_referenceCount == 0) delete this;
}
