// The triangles of a shape container as the welding reads them, each decoded once with what the
// welding works out of a triangle alone (normal, degenerate test, edge directions, prism planes),
// found again by shape key.
#pragma once

#include "collide/welding/WeldTriangleGeometry.h"
#include "kit/hkArray.h"
#include "kit/hkVector4.h"
#include "kit/hkpShapeContainer.h"

class WeldTriangleCache {
 public:
  struct Triangle {
    hkVector4 m_vertices[3];
    hkVector4 m_edgeDirections[3];              // WeldTriangleGeometry::edgeDirection
    WeldTriangleGeometry::PrismPlanes m_prism;  // with WeldTriangleGeometry::PRISM_MARGIN
  };

  // Decodes every key of the container, large containers on several threads. The container must
  // outlive the cache; its geometry must not change meanwhile (welding infos may).
  explicit WeldTriangleCache(const hkpShapeContainer& container);
  WeldTriangleCache(const WeldTriangleCache&) = delete;
  WeldTriangleCache& operator=(const WeldTriangleCache&) = delete;

  const hkpShapeContainer& getContainer() const { return m_container; }
  // Number of keys, in the container's order.
  int getSize() const { return m_keys.getSize(); }
  hkpShapeKey getKey(int index) const { return m_keys[index]; }
  // False for a key whose child is no triangle (its corners are then undefined).
  bool isTriangle(int index) const { return (m_flags[index] & FLAG_TRIANGLE) != 0; }
  // isTriangleDegenerate of the corners in their order, with the welding's tolerance.
  bool isDegenerate(int index) const { return (m_flags[index] & FLAG_DEGENERATE) != 0; }
  const Triangle& getTriangle(int index) const { return m_triangles[index]; }
  // WeldTriangleGeometry::triangleNormal of the corners; apart from the rest, as the welding reads
  // the normals of far more triangles than it reads anything else of.
  const hkVector4& getNormal(int index) const { return m_normals[index]; }
  // The index of a key, -1 for a key the container does not hand out.
  int find(hkpShapeKey key) const;

 private:
  enum : hkUint8 { FLAG_TRIANGLE = 1, FLAG_DEGENERATE = 2 };

  void buildIndex();

  const hkpShapeContainer& m_container;
  hkArray<hkpShapeKey> m_keys;
  hkArray<hkUint8> m_flags;
  hkArray<Triangle> m_triangles;
  hkArray<hkVector4> m_normals;
  // Lookup: keys in ascending order (with their indices when the container's order differs),
  // bucketed by key >> m_shift.
  hkArray<hkpShapeKey> m_sortedKeys;
  hkArray<int> m_sortedIndices;  // empty when the container's order is ascending
  hkArray<int> m_bucketStarts;
  int m_shift = 0;
};
