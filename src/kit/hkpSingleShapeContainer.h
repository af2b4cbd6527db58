/*
 * Holds at most one child, under key 0. The key sequence is 0 and then the end while a child is
 * set, and is empty otherwise. The child stays alive through the single KitRef reference.
 */
#pragma once

#include "kit/KitRef.h"
#include "kit/hkpShape.h"
#include "kit/hkpShapeContainer.h"

// A container of exactly one child (key 0); it holds one reference to the child.
class hkpSingleShapeContainer : public hkpShapeContainer {
 public:
  hkpSingleShapeContainer() = default;
  explicit hkpSingleShapeContainer(const hkpShape* child);
  // Copying is deleted, so the reference always belongs to exactly one container.
  hkpSingleShapeContainer(const hkpSingleShapeContainer&) = delete;
  hkpSingleShapeContainer& operator=(const hkpSingleShapeContainer&) = delete;

  void setChild(const hkpShape* child);
  const hkpShape* getChild() const { return m_childShape.get(); }

  hkpShapeKey getFirstKey() const override { return m_childShape ? 0 : HK_INVALID_SHAPE_KEY; }
  // Any key, 0 included, is followed by the end of the iteration.
  hkpShapeKey getNextKey(hkpShapeKey) const override { return HK_INVALID_SHAPE_KEY; }
  const hkpShape* getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const override;

 private:
  KitRef<const hkpShape> m_childShape;
};
