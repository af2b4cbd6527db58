// MOPP tree shape over a child shape with triangles and the code compiled over that child.
#pragma once

#include "collide/mopp/hkMoppBvTreeShapeBase.h"
#include "kit/hkpSingleShapeContainer.h"

class hkpMoppBvTreeShape : public hkMoppBvTreeShapeBase {
 public:
  // Holds one reference to the child and one to the code; either may be null.
  hkpMoppBvTreeShape(const hkpShape* child, const hkpMoppCode* code);

  const hkpShape* getChild() const { return m_child.getChild(); }

  // The child's own container: keys from queries decode through it.
  const hkpShapeContainer* getContainer() const override;
  bool isConvex() const override { return false; }
  void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;

  hkpSingleShapeContainer m_child;
  hkInt32 m_childSize = 0;  // written only by a buffer-size query, which this system never makes
};
