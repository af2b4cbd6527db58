// Reads the primitives of a MOPP build from a shape container. Each child is decoded once, when
// the records are filled; every projection after that works on what was decoded.
#pragma once

#include "collide/mopp/hkpMoppMediator.h"
#include "kit/hkArray.h"
#include "kit/hkpShapeContainer.h"

class hkpSimpleMeshShape;

class hkpMoppShapeMediator : public hkpMoppMediator {
 public:
  // The container is not reference counted; it must outlive the mediator.
  explicit hkpMoppShapeMediator(const hkpShapeContainer* container);

  void setCutDirections(const MoppCutDirection*, int) override {}
  int primitiveCount() override { return m_numChildren; }
  // Keys in the container's order; a record's primitiveData is the number of its child in that
  // order. Every child has property value 0.
  void fillPrimitives(MoppPrimitiveRecord* records) override;
  void projectAndStore(const hkVector4& direction, int directionIndex, MoppPrimitiveRecord* records,
                       int count, float& outMin, float& outMax) override;
  void projectExtent(const hkVector4& direction, int directionIndex, const MoppPrimitiveRecord* records,
                     int count, float& outMin, float& outMax) override;
  // A split primitive stays whole on both sides.
  void splitPrimitive(const MoppPrimitiveRecord* record, const hkVector4& direction, float planeOffset,
                      int depth, MoppPrimitiveRecord* outRecord) override;
  // One value, 0.
  int primitiveProperties(const MoppPrimitiveRecord& record, hkUint32* outValues) override;

  // A shape's extent along the direction, its convex radius included; [0, 0] without a shape.
  static void projectShape(const hkpShape* shape, const hkVector4& direction, float& min, float& max);

 private:
  enum ChildKind : hkUint8 {
    CHILD_NONE,
    CHILD_TRIANGLE,
    CHILD_PLAIN_TRIANGLE,
    CHILD_OTHER,
    // Added to a triangle kind: finite corners and a radius other than 0, so that projections on
    // the axes need only the corners' coordinates.
    CHILD_AXIS_READY = 0x80
  };

  // A triangle child as decoded once: its corners (x, y, z each) and radius.
  struct DecodedTriangle {
    float m_corners[9];
    float m_radius;
  };

  // The record's extent along direction (the unit axis `axis`, or -1), as projectShape gives it for
  // its child.
  void project(const MoppPrimitiveRecord& record, const hkVector4& direction, int axis, float& min,
               float& max) const;

  const hkpShapeContainer* m_container;
  // A plain mesh's children are three of its vertices: only their numbers are kept.
  const hkpSimpleMeshShape* m_plainMesh;
  hkArray<hkpShapeKey> m_keys;  // in the container's order
  int m_numChildren;
  // Per child in key order, filled by fillPrimitives; a child that is no triangle is decoded again
  // for each projection.
  hkArray<hkUint8> m_kinds;  // ChildKind
  hkArray<DecodedTriangle> m_triangles;
  hkArray<int> m_plainCorners;  // three vertex numbers per child of a plain mesh
  // Per axis, per child: its extent along the axis when the child is axis ready. Most projections
  // are on the axes and the records come in spatial order, so at large sizes the reads of whole
  // triangles missed the cache; these are a quarter of their size.
  struct AxisExtent {
    float m_min;
    float m_max;
  };
  hkArray<AxisExtent> m_axisExtents[3];
  bool m_allAxisReady = false;  // every child is an axis-ready triangle

  // project along the unit axis `axis`: read from m_axisExtents when all children are axis ready.
  void axisExtent(const MoppPrimitiveRecord& record, const hkVector4& direction, int axis, float& min,
                  float& max) const {
    const hkUint32 index = record.m_primitiveData;
    if (m_allAxisReady && index < hkUint32(m_numChildren)) {
      const AxisExtent& e = m_axisExtents[axis][int(index)];
      min = e.m_min;
      max = e.m_max;
      return;
    }
    project(record, direction, axis, min, max);
  }
};
