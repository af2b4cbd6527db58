// A view of a container whose decoded triangles carry another convex radius: lets a MOPP build
// over a sample use the radius the sample's own build used. Test tooling.
#pragma once

#include "kit/hkpShapeContainer.h"

class RadiusOverrideContainer : public hkpShapeContainer {
 public:
  RadiusOverrideContainer(const hkpShapeContainer& inner, float radius) : m_inner(inner), m_radius(radius) {}

  int getNumChildShapes() const override { return m_inner.getNumChildShapes(); }
  hkpShapeKey getFirstKey() const override { return m_inner.getFirstKey(); }
  hkpShapeKey getNextKey(hkpShapeKey key) const override { return m_inner.getNextKey(key); }
  hkUint32 getCollisionFilterInfo(hkpShapeKey key) const override {
    return m_inner.getCollisionFilterInfo(key);
  }
  const hkpShape* getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const override;

 private:
  const hkpShapeContainer& m_inner;
  float m_radius;
};
