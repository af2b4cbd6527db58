// Reads the primitives of a MOPP build from a shape container, projecting each child on demand.
#pragma once

#include "collide/mopp/hkpMoppMediator.h"
#include "kit/hkpShapeContainer.h"

class hkpMoppShapeMediator : public hkpMoppMediator {
 public:
  // The container is not reference counted; it must outlive the mediator.
  explicit hkpMoppShapeMediator(const hkpShapeContainer* container);

  void setCutDirections(const MoppCutDirection*, int) override {}
  int primitiveCount() override { return m_numChildren; }
  // Keys in the container's order; property value 0 for every primitive.
  void fillPrimitives(MoppPrimitiveRecord* records) override;
  void projectAndStore(const hkVector4& direction, int directionIndex, MoppPrimitiveRecord* records,
                       int count, float& outMin, float& outMax) override;
  void projectExtent(const hkVector4& direction, int directionIndex, const MoppPrimitiveRecord* records,
                     int count, float& outMin, float& outMax) override;
  // A split primitive stays whole on both sides.
  void splitPrimitive(const MoppPrimitiveRecord* record, const hkVector4& direction, float planeOffset,
                      int depth, MoppPrimitiveRecord* outRecord) override;
  int primitiveProperties(const MoppPrimitiveRecord& record, hkUint32* outValues) override;

  // A shape's extent along the direction, its convex radius included; [0, 0] without a shape.
  static void projectShape(const hkpShape* shape, const hkVector4& direction, float& min, float& max);

 private:
  // The child's extent along the direction (see projectShape).
  void project(hkpShapeKey key, const hkVector4& direction, float& min, float& max);

  const hkpShapeContainer* m_container;
  int m_numChildren;
  hkpShapeBuffer m_buffer;
};
