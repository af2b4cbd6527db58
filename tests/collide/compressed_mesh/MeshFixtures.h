/*
 * Builds hkpCompressedMeshShape instances by hand for the compressed mesh tests. makeShape must
 * come first: it adds transform 0, which addChunk and addBigTriangle refer to by default. allKeys
 * walks a container's keys up to a cap. chunkKey packs chunk, winding and position the way the
 * tests expect chunk keys to look.
 */
#pragma once

#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "FloatBits.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"

namespace cms_test {

using tess_test::bits;
using tess_test::fromBits;

// A shape as the builder starts it: 17 bits per index, error 0.001, single material per chunk,
// bounds at the sentinels, and one identity placement at transform 0.
inline hkpCompressedMeshShape* makeShape(float error = 0.001f) {
  // 17 bits per index, with the default convex radius.
  auto* shape = new hkpCompressedMeshShape(17, hkDefaultConvexRadius);
  shape->m_error = error;
  shape->m_materialType = hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK;
  hkQsTransform identity;
  identity.setIdentity();
  shape->m_transforms.pushBack(identity);
  return shape;
}

// One quantised chunk vertex, three 16-bit grid coordinates.
struct Q {
  hkUint16 x, y, z;
};

inline hkpCompressedMeshShape::Chunk& addChunk(hkpCompressedMeshShape& shape, const hkVector4& offset,
                                               std::initializer_list<Q> vertices,
                                               std::initializer_list<hkUint16> strips,
                                               std::initializer_list<hkUint16> indices,
                                               hkUint16 transformIndex = 0) {
  hkpCompressedMeshShape::Chunk chunk;
  chunk.m_offset = offset;
  // Coordinates are stored flat, so vertex i occupies entries 3i to 3i + 2.
  for (const Q& q : vertices) {
    chunk.m_vertices.pushBack(q.x);
    chunk.m_vertices.pushBack(q.y);
    chunk.m_vertices.pushBack(q.z);
  }
  for (hkUint16 s : strips) chunk.m_stripLengths.pushBack(s);
  for (hkUint16 i : indices) chunk.m_indices.pushBack(i);
  chunk.m_transformIndex = transformIndex;
  shape.m_chunks.pushBack(chunk);
  // The local chunk is copied into the shape, so callers must edit the returned element rather
  // than the local.
  return shape.m_chunks.back();
}

inline void addBigTriangle(hkpCompressedMeshShape& shape, const hkVector4& a, const hkVector4& b,
                           const hkVector4& c, hkUint16 transformIndex = 0) {
  hkpCompressedMeshShape::BigTriangle t;
  // Each call appends three new big vertices and points at them, so big triangles never share
  // vertices; indices are truncated to 16 bits.
  t.m_a = hkUint16(shape.m_bigVertices.getSize());
  shape.m_bigVertices.pushBack(a);
  t.m_b = hkUint16(shape.m_bigVertices.getSize());
  shape.m_bigVertices.pushBack(b);
  t.m_c = hkUint16(shape.m_bigVertices.getSize());
  shape.m_bigVertices.pushBack(c);
  t.m_transformIndex = transformIndex;
  shape.m_bigTriangles.pushBack(t);
}

inline std::vector<hkpShapeKey> allKeys(const hkpShapeContainer& container, size_t cap = 1u << 20) {
  std::vector<hkpShapeKey> keys;
  // Stops at cap keys, so a walk that never reaches HK_INVALID_SHAPE_KEY still returns.
  for (hkpShapeKey k = container.getFirstKey(); k != HK_INVALID_SHAPE_KEY && keys.size() < cap;
       k = container.getNextKey(k))
    keys.push_back(k);
  return keys;
}

inline hkpShapeKey chunkKey(hkUint32 chunk, hkUint32 winding, hkUint32 position) {
  // Chunk + 1 sits above bit 18, the winding in bit 17 and the position in bits 0 to 16. Chunk
  // keys therefore start at 1 << 18 = 262144, above every big-triangle key up to 0x1FFFF. A
  // position wider than 17 bits would spill into the winding bit.
  return ((chunk + 1) << 18) | (winding << 17) | position;
}

// A small 4 x 3 grid of quantised points in the z = 0 plane, on steps of 1000 grid units.
inline std::initializer_list<Q> gridVertices() {
  // Being static, the list's backing array outlives the call, so the returned initializer_list
  // stays valid.
  static const std::initializer_list<Q> grid = {
      {0, 0, 0},    {1000, 0, 0},    {0, 1000, 0},    {1000, 1000, 0}, {0, 2000, 0},    {1000, 2000, 0},
      {2000, 0, 0}, {2000, 1000, 0}, {2000, 2000, 0}, {3000, 0, 0},    {3000, 1000, 0}, {3000, 2000, 0}};
  return grid;
}

}  // namespace cms_test
