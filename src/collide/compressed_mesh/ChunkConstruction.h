// Chunk construction: splits a subpart's snapped geometry at axis planes until every piece fits a
// chunk, and encodes each piece as one (quantised vertices, strips, materials). What no piece can
// hold is handed back for the big triangles.
#pragma once

#include <memory>
#include <vector>

#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "kit/hkAabb.h"
#include "kit/hkArray.h"
#include "kit/hkGeometry.h"
#include "kit/hkVector4.h"

class ChunkConstruction {
 public:
  typedef hkpCompressedMeshShape::Chunk Chunk;

  // Where classifyTriangleAtPlane puts a triangle.
  enum Side { SIDE_BIG = -1, SIDE_UPPER = 0, SIDE_LOWER = 1 };

  static constexpr int MAX_CHUNK_VERTICES = 255;

  // Triangles no chunk can hold: one that straddles a split plane too widely, or a whole half
  // whose other half stayed empty (with the vertices it uses, in order of first use).
  struct Unplaced {
    hkVector4 m_corners[3];
    int m_material = 0;
    std::unique_ptr<hkGeometry> m_half;  // set: the whole half, instead of the corners
  };

  // Everything built from one geometry, in the order of a sequential walk (lower halves first).
  // Per-triangle materials fill the table of the mesh's type; a chunk's m_materialInfo then counts
  // from the first entry here.
  struct Result {
    std::vector<Chunk> m_chunks;
    std::vector<Unplaced> m_unplaced;
    hkArray<hkUint32> m_materials;
    hkArray<hkUint16> m_materials16;
    hkArray<hkUint8> m_materials8;
  };

  ChunkConstruction(float error, float straddleRatio, hkpCompressedMeshShape::MaterialType materialType);

  // Splits and chunks one geometry; the geometry is only read.
  Result buildChunksRecursive(const hkGeometry& geometry) const;

  int classifyTriangleAtPlane(const hkVector4& a, const hkVector4& b, const hkVector4& c, float plane,
                              int axis) const;
  // Appends the source's triangles, renumbered after the target's vertices, then its vertices.
  static void appendGeometry(hkGeometry& target, const hkGeometry& source);
  static void quantizeChunkVertices(float error, const hkVector4& offset, const hkGeometry& geometry,
                                    hkArray<hkUint16>& out);

 private:
  // A piece of the geometry being walked: its triangles' numbers in that geometry, ascending, and
  // the vertices they use in order of first use (all of them for the whole geometry), so a piece
  // is copied out only when it becomes a chunk or big triangles.
  struct Piece {
    std::vector<int> m_triangles;
    std::vector<int> m_vertices;
    static Piece whole(const hkGeometry& geometry);
  };
  class SplitScratchPool;

  // The walk over a piece: halves of large pieces are walked in parallel when the material type
  // allows it; smaller pieces depth first with an explicit stack, so deep splits cannot exhaust
  // the call stack.
  void walk(const hkGeometry& source, Piece piece, Result& out, bool inParallel,
            SplitScratchPool& scratch) const;
  // One step: builds the piece's chunk when it fits, else splits it and returns true with both
  // halves, or hands a lone half to the unplaced triangles.
  bool chunkOrSplit(const hkGeometry& source, const Piece& piece, Result& out, Piece& lower, Piece& upper,
                    SplitScratchPool& scratch) const;
  bool hasMixedMaterials(const hkGeometry& source, const Piece& piece) const;
  // Distributes the piece's triangles to the halves at the plane, or to the unplaced triangles;
  // `used` (one entry per source vertex) must be clear and is left clear.
  void splitAtPlane(const hkGeometry& source, const Piece& piece, int axis, float plane, Result& out,
                    Piece& lower, Piece& upper, std::vector<unsigned char>& used) const;
  void buildChunk(const hkGeometry& geometry, const hkAabb& box, Result& out) const;
  void storeTriangleMaterial(Chunk& chunk, int material, Result& out) const;

  float m_error;
  float m_straddleRatio;
  hkpCompressedMeshShape::MaterialType m_materialType;
};
