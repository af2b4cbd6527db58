#pragma once

#include "kit/hkAabb.h"
#include "kit/hkReferencedObject.h"
#include "kit/hkTransform.h"
#include "kit/hkVector4.h"

class hkpShapeContainer;

// Names one child of a shape collection; HK_INVALID_SHAPE_KEY starts and ends a key iteration.
typedef hkUint32 hkpShapeKey;
constexpr hkpShapeKey HK_INVALID_SHAPE_KEY = 0xFFFFFFFFu;

// The kit's shared convex radius: carried by decoded triangles and given to the mesh shapes.
constexpr float hkDefaultConvexRadius = 0.05f;

enum hkpShapeType : hkInt32 {
  HK_SHAPE_INVALID = 0,
  HK_SHAPE_TRIANGLE = 3,
  HK_SHAPE_COLLECTION = 7,
  HK_SHAPE_MOPP = 10,
  HK_SHAPE_COMPRESSED_MESH = 16,
};

// Base of all shapes: user data, a shape type and the queries every shape answers.
class hkpShape : public hkReferencedObject {
 public:
  explicit hkpShape(hkpShapeType type) : m_type(type) {}

  hkpShapeType getType() const { return hkpShapeType(m_type); }

  // The shape's child container, or null for a shape without children.
  virtual const hkpShapeContainer* getContainer() const { return nullptr; }
  virtual bool isConvex() const { return false; }
  virtual void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const = 0;
  // Largest value of dot(point, direction) over the shape; by default taken from the box.
  virtual float getMaximumProjection(const hkVector4& direction) const;

  hkUint32 m_userData = 0;
  hkInt32 m_type;
};
