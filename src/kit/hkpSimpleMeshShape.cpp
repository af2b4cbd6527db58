/*
 * A key is a triangle's index. Iteration skips triangles with an out-of-range vertex index or that
 * isTriangleDegenerate rejects, so getNextKey scans forward from key + 1. getChildShape builds the
 * triangle in the caller's buffer with the mesh radius, the triangle's welding code and the mesh
 * welding type. getAabb covers every vertex, including vertices that no triangle uses.
 */
#include "kit/hkpSimpleMeshShape.h"

#include "kit/hkpTriangleUtil.h"

hkpSimpleMeshShape::hkpSimpleMeshShape(float radius)
    : hkpShapeCollection(HK_SHAPE_COLLECTION, COLLECTION_SIMPLE_MESH), m_radius(radius) {}

bool hkpSimpleMeshShape::isUsable(int index) const {
  const Triangle& t = m_triangles[index];
  const int n = m_vertices.getSize();
  if (t.m_a < 0 || t.m_a >= n || t.m_b < 0 || t.m_b >= n || t.m_c < 0 || t.m_c >= n) return false;
  return !isTriangleDegenerate(m_vertices[t.m_a], m_vertices[t.m_b], m_vertices[t.m_c],
                               hkDegenerateTriangleTolerance);
}

hkpShapeKey hkpSimpleMeshShape::firstUsableFrom(hkUint32 index) const {
  for (hkUint32 i = index; i < hkUint32(m_triangles.getSize()); ++i)
    if (isUsable(int(i))) return i;
  return HK_INVALID_SHAPE_KEY;
}

hkpShapeKey hkpSimpleMeshShape::getFirstKey() const {
  return firstUsableFrom(0);
}

hkpShapeKey hkpSimpleMeshShape::getNextKey(hkpShapeKey key) const {
  // An invalid key starts the iteration again from the first usable triangle.
  if (key == HK_INVALID_SHAPE_KEY) return getFirstKey();
  return firstUsableFrom(key + 1);
}

const hkpShape* hkpSimpleMeshShape::getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const {
  // Degeneracy is not tested here: a degenerate triangle with valid indices still decodes, even
  // though iteration never yields its key.
  if (key >= hkUint32(m_triangles.getSize())) return nullptr;
  const Triangle& t = m_triangles[int(key)];
  const int n = m_vertices.getSize();
  if (t.m_a < 0 || t.m_a >= n || t.m_b < 0 || t.m_b >= n || t.m_c < 0 || t.m_c >= n) return nullptr;
  hkpTriangleShape* tri =
      constructInBuffer<hkpTriangleShape>(buffer, m_radius, t.m_weldingInfo, m_weldingType);
  tri->m_vertexA = m_vertices[t.m_a];
  tri->m_vertexB = m_vertices[t.m_b];
  tri->m_vertexC = m_vertices[t.m_c];
  return tri;
}

void hkpSimpleMeshShape::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const {
  out.setEmpty();
  // With no vertices the box stays empty and gets no margin.
  if (m_vertices.isEmpty()) return;
  for (const hkVector4& v : m_vertices) out.includePoint(localToWorld.transformPosition(v));
  // Radius and tolerance are summed in double and rounded once. For example, 0.05 + 0.01 widens
  // each side by 0.06.
  const float widen = float(double(m_radius) + tolerance);
  hkVector4 margin(widen, widen, widen, 0.0f);
  out.m_min.sub(margin);
  out.m_max.add(margin);
  // Both w lanes are 0 on return.
  out.m_min.w = 0.0f;
  out.m_max.w = 0.0f;
}

void hkpSimpleMeshShape::initWeldingInfo(hkpWeldingUtility::WeldingType type) {
  m_weldingType = type;
}

void hkpSimpleMeshShape::setWeldingInfo(hkpShapeKey key, hkUint16 info) {
  // Keys out of range are ignored. A triangle that has no key can still be given a welding code.
  if (key < hkUint32(m_triangles.getSize())) m_triangles[int(key)].m_weldingInfo = info;
}
