#pragma once

#include "kit/hkpShapeContainer.h"

// A container of exactly one child (key 0); it holds one reference to the child.
class hkpSingleShapeContainer : public hkpShapeContainer {
 public:
  hkpSingleShapeContainer() = default;
  explicit hkpSingleShapeContainer(const hkpShape* child);
  ~hkpSingleShapeContainer() override;
  hkpSingleShapeContainer(const hkpSingleShapeContainer&) = delete;
  hkpSingleShapeContainer& operator=(const hkpSingleShapeContainer&) = delete;

  void setChild(const hkpShape* child);
  const hkpShape* getChild() const { return m_childShape; }

  hkpShapeKey getFirstKey() const override { return m_childShape ? 0 : HK_INVALID_SHAPE_KEY; }
  hkpShapeKey getNextKey(hkpShapeKey) const override { return HK_INVALID_SHAPE_KEY; }
  const hkpShape* getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const override;

 private:
  const hkpShape* m_childShape = nullptr;
};
