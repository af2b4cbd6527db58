#pragma once

#include "kit/hkBaseTypes.h"

// Base of the kit's shared objects. The reference count starts at 1; the removal that takes it to 0
// deletes the object through the virtual destructor. An object whose size word is 0 (built in a
// caller's buffer or embedded in another object) is not counted: adding and removing do nothing.
class hkReferencedObject {
 public:
  // Size word of a counted object whose exact size was not recorded.
  static constexpr hkUint16 MEM_SIZE_COUNTED = 0xffff;

  hkReferencedObject() = default;
  // A copy is a new object with its own count.
  hkReferencedObject(const hkReferencedObject&) {}
  hkReferencedObject& operator=(const hkReferencedObject&) { return *this; }
  virtual ~hkReferencedObject() = default;

  void addReference() const;
  void removeReference() const;
  int getReferenceCount() const { return m_referenceCount; }
  int getAllocatedSize() const { return m_memSizeAndFlags; }
  bool isCounted() const { return m_memSizeAndFlags != 0; }
  // For an object on the stack, in a caller's buffer or inside another object: from now on adding
  // and removing references do nothing, and its own scope ends it.
  void makeUncounted() { m_memSizeAndFlags = 0; }

  hkUint16 m_memSizeAndFlags = MEM_SIZE_COUNTED;
  mutable hkUint16 m_referenceCount = 1;
};
