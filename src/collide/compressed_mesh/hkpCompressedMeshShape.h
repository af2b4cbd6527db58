#pragma once

#include "collide/compressed_mesh/hkpNamedMeshMaterial.h"
#include "kit/hkAabb.h"
#include "kit/hkArray.h"
#include "kit/hkQsTransform.h"
#include "kit/hkVector4.h"
#include "kit/hkpShapeCollection.h"
#include "kit/hkpWeldingUtility.h"

// Triangle soup stored as quantised chunks (16-bit vertices on a grid of step m_error around each
// chunk's offset, triangles as strips followed by a list) and big triangles in full precision.
//
// Shape keys, with n = m_bitsPerIndex and w = n + 1: section = key >> w, winding bit = bit n,
// position = the low n bits. Section 0 names a big triangle, section c (1 .. 2^(32-w) - 2) a triangle
// of chunk c - 1 starting at that position of its indices, the all-ones section a convex piece.
class hkpCompressedMeshShape : public hkpShapeCollection {
 public:
  enum MaterialType : hkUint8 {
    MATERIAL_NONE = 0,
    MATERIAL_SINGLE_VALUE_PER_CHUNK = 1,
    MATERIAL_ONE_BYTE_PER_TRIANGLE = 2,
    MATERIAL_TWO_BYTES_PER_TRIANGLE = 3,
    MATERIAL_FOUR_BYTES_PER_TRIANGLE = 4,
  };

  // What checkLimits finds; keys of content beyond a limit would collide with other keys.
  enum LimitsResult {
    LIMITS_OK = 0,
    LIMIT_BITS_PER_INDEX,  // n outside 1 .. 29: no room for the key fields
    LIMIT_CHUNKS,          // more than 2^(32-w) - 2 chunks (16382 for n = 17)
    LIMIT_BIG_TRIANGLES,   // more than 2^n big triangles
    LIMIT_BIG_VERTICES,    // more than 65536 big vertices (16-bit corner numbers)
    LIMIT_CHUNK_INDICES,   // a chunk with more than 2^n indices
    LIMIT_CONVEX_PIECES,   // more than 2^n convex pieces
  };

  static constexpr hkUint16 NO_INDEX = 0xFFFF;
  static constexpr int MAX_BIG_VERTICES = 65536;

  struct Chunk {
    hkVector4 m_offset;
    hkArray<hkUint16> m_vertices;      // x, y, z per vertex
    hkArray<hkUint16> m_indices;       // strips one after another, then a list of triples
    hkArray<hkUint16> m_stripLengths;  // number of indices of each strip
    hkArray<hkUint16> m_weldingInfo;   // one per index position once sized
    hkUint32 m_materialInfo = 0;
    hkUint16 m_reference = NO_INDEX;
    hkUint16 m_transformIndex = NO_INDEX;

    // The start position after the given one (-1 for the first) and its winding bit; -1 at the end.
    int nextTrianglePosition(int position, int& winding) const;
    // Dequantises the vertices at three offsets into m_vertices (vertex number times three):
    // offset + error * (x, y, z), each lane formed in double and rounded once; w = offset.w.
    void dequantizeTriangle(int first, int second, int third, float error, hkVector4* out) const;
    void dequantizeVertex(int offset, float error, hkVector4& out) const;
    int getNumVertices() const { return m_vertices.getSize() / 3; }
  };

  struct BigTriangle {
    hkUint16 m_a = 0;
    hkUint16 m_b = 0;
    hkUint16 m_c = 0;
    hkUint32 m_material = 0;
    hkUint16 m_weldingInfo = 0;
    hkUint16 m_transformIndex = NO_INDEX;
  };

  struct ConvexPiece {
    hkVector4 m_offset;
    hkArray<hkUint16> m_vertices;
    hkArray<hkUint8> m_faceVertices;
    hkArray<hkUint16> m_faceOffsets;
    hkUint16 m_reference = NO_INDEX;
    hkUint16 m_transformIndex = NO_INDEX;
  };

  hkpCompressedMeshShape(int bitsPerIndex, float radius);

  // Iteration order: non-degenerate big triangles by number, then every chunk's non-degenerate
  // triangles by position, then the convex pieces. Every key handed out decodes back to its own
  // position, and keys only grow, so the iteration always ends, also beyond the limits.
  hkpShapeKey getFirstKey() const override;
  hkpShapeKey getNextKey(hkpShapeKey key) const override;
  // The keys of getFirstKey and getNextKey, those of large meshes found on several threads.
  void collectKeys(hkArray<hkpShapeKey>& keys) const override;
  // A triangle shape for big-triangle and chunk keys; null for convex-piece keys and for keys that
  // name nothing stored.
  const hkpShape* getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const override;
  hkUint32 getCollisionFilterInfo(hkpShapeKey key) const override;

  void getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const override;
  void initWeldingInfo(hkpWeldingUtility::WeldingType type) override;
  void setWeldingInfo(hkpShapeKey key, hkUint16 info) override;

  // Box of one record's vertices as placed (w 0 in both corners; the empty box for no vertices).
  void computeChunkAabb(const Chunk& chunk, hkAabb& out) const;
  void computeConvexPieceAabb(const ConvexPiece& piece, hkAabb& out) const;

  // Tells whether the content fits the key layout; the first limit exceeded, or LIMITS_OK.
  LimitsResult checkLimits() const;
  static const char* describeLimit(LimitsResult result);
  int getMaxChunks() const;
  int getMaxBigTriangles() const;

  hkpShapeKey getBigTriangleKey(int triangle) const { return hkpShapeKey(triangle); }
  hkpShapeKey getChunkKey(int chunk, int position, int winding) const {
    return (hkUint32(winding) << m_bitsPerIndex) | (hkUint32(chunk + 1) << m_bitsPerWIndex) |
           (hkUint32(position) & hkUint32(m_wIndexMask));
  }

  int m_bitsPerIndex;
  int m_bitsPerWIndex;
  int m_wIndexMask;
  int m_indexMask;
  float m_radius;
  hkpWeldingUtility::WeldingType m_weldingType = hkpWeldingUtility::WELDING_TYPE_NONE;
  MaterialType m_materialType = MATERIAL_NONE;
  hkArray<hkUint32> m_materials;
  hkArray<hkUint16> m_materials16;
  hkArray<hkUint8> m_materials8;
  hkArray<hkQsTransform> m_transforms;
  hkArray<hkVector4> m_bigVertices;
  hkArray<BigTriangle> m_bigTriangles;
  hkArray<Chunk> m_chunks;
  hkArray<ConvexPiece> m_convexPieces;
  float m_error = 0.0f;
  hkAabb m_bounds;
  hkUint32 m_defaultCollisionFilterInfo = 0;
  const void* m_meshMaterials = nullptr;  // first mesh-material entry; not owned
  hkUint16 m_materialStriding = 4;
  hkUint16 m_numMaterials = 0;
  hkArray<hkpNamedMeshMaterial> m_namedMaterials;

 private:
  bool keyLayoutUsable() const { return m_bitsPerIndex >= 1 && m_bitsPerIndex <= 29; }
  hkUint32 convexSection() const { return 0xFFFFFFFFu >> m_bitsPerWIndex; }
  // The chunk holding the data of a chunk (itself or the one it references); null when broken.
  const Chunk* dataChunk(const Chunk& chunk) const;
  // The one rule of which triangles get a key, shared by getNextKey and collectKeys: a big
  // triangle whose corners exist and that is not degenerate ...
  bool bigTriangleHasKey(int triangle) const;
  // ... and a chunk triangle that starts at a position within the key's index bits, decodes, and
  // is not degenerate. The key of the chunk's first such triangle after `position` (-1: from its
  // start), with `position` moved to it; HK_INVALID_SHAPE_KEY (position -1) when there is none.
  hkpShapeKey nextChunkKey(int chunk, int& position, ShapeBuffer& buffer) const;
  // Appends the keys of a chunk's keyed triangles by position, as getNextKey hands them out.
  void appendChunkKeys(int chunk, hkArray<hkpShapeKey>& keys, ShapeBuffer& buffer) const;
  Chunk* dataChunk(Chunk& chunk);
  // The placing transform of a record; false when its index names no transform.
  bool placement(hkUint16 transformIndex, hkQsTransform& out) const;
  bool bigTriangleCorners(const BigTriangle& t, hkVector4* out) const;
};
