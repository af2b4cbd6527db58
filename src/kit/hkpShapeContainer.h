#pragma once

#include <new>

#include "kit/hkArray.h"
#include "kit/hkpShape.h"

// Room for any child shape that a container decodes into a caller's buffer.
struct alignas(16) hkpShapeBuffer {
  static constexpr int SIZE = 512;
  unsigned char m_data[SIZE];
};

// Interface of a shape with children addressed by shape keys.
class hkpShapeContainer {
 public:
  typedef hkpShapeBuffer ShapeBuffer;

  virtual ~hkpShapeContainer() = default;

  // Counts the keys from getFirstKey until HK_INVALID_SHAPE_KEY.
  virtual int getNumChildShapes() const;
  virtual hkpShapeKey getFirstKey() const = 0;
  // The key after the given one, HK_INVALID_SHAPE_KEY after the last.
  virtual hkpShapeKey getNextKey(hkpShapeKey key) const = 0;
  // Appends every key from getFirstKey on, in that order.
  virtual void collectKeys(hkArray<hkpShapeKey>& keys) const;
  virtual hkUint32 getCollisionFilterInfo(hkpShapeKey key) const;
  // Builds the child in the caller's buffer (no allocation); null when the key names no child.
  virtual const hkpShape* getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const = 0;
  virtual bool isWeldingEnabled() const { return true; }

  // Constructs a shape in a buffer. It is not reference counted: it lives as long as the buffer.
  template <typename T, typename... Args>
  static T* constructInBuffer(ShapeBuffer& buffer, Args&&... args) {
    static_assert(sizeof(T) <= sizeof(ShapeBuffer), "child shape too large for the shape buffer");
    T* shape = new (buffer.m_data) T(static_cast<Args&&>(args)...);
    shape->makeUncounted();
    return shape;
  }
};
