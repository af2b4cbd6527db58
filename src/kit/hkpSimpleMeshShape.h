#pragma once

#include "kit/hkArray.h"
#include "kit/hkpShapeCollection.h"
#include "kit/hkpTriangleShape.h"

// Plain triangle mesh: a vertex array and triangles of three vertex indices. Its keys are the triangle
// numbers; degenerate triangles and triangles naming a missing vertex get no key.
class hkpSimpleMeshShape : public hkpShapeCollection {
 public:
  struct Triangle {
    int m_a = 0;
    int m_b = 0;
    int m_c = 0;
    hkUint16 m_weldingInfo = 0;
  };

  explicit hkpSimpleMeshShape(float radius = hkDefaultConvexRadius);

  hkpShapeKey getFirstKey() const override;
  hkpShapeKey getNextKey(hkpShapeKey key) const override;
  const hkpShape* getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const override;
  void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
  void initWeldingInfo(hkpWeldingUtility::WeldingType type) override;
  void setWeldingInfo(hkpShapeKey key, hkUint16 info) override;

  hkArray<hkVector4> m_vertices;
  hkArray<Triangle> m_triangles;
  hkArray<hkUint8> m_materialIndices;
  float m_radius;
  hkpWeldingUtility::WeldingType m_weldingType = hkpWeldingUtility::WELDING_TYPE_NONE;

 private:
  bool isUsable(int index) const;
  hkpShapeKey firstUsableFrom(hkUint32 index) const;
};
