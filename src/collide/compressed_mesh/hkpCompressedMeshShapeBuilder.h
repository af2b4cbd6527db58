// Turns triangle geometry into a compressed mesh: grid snap with T-junction repair, big-triangle
// extraction, chunk construction and instance placement.
#pragma once

#include <memory>
#include <vector>

#include "collide/compressed_mesh/ExactVertexLookup.h"
#include "collide/compressed_mesh/TJunctionFinder.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "kit/hkAabb.h"
#include "kit/hkArray.h"
#include "kit/hkGeometry.h"
#include "kit/hkTransform.h"
#include "kit/hkVector4.h"

class hkpCompressedMeshShapeBuilder {
 public:
  typedef hkpCompressedMeshShape::Chunk Chunk;

  // The records one subpart owns: ranges of the mesh's arrays and of the key table.
  struct SubpartRecord {
    int m_instanceCount = 0;
    int m_firstChunk = 0;
    int m_numChunks = 0;
    int m_firstBigTriangle = 0;
    int m_numBigTriangles = 0;
    int m_firstConvexPiece = 0;
    int m_numConvexPieces = 0;
    int m_firstShapeKey = 0;
    int m_numShapeKeys = 0;
  };

  // Split results of chunk construction.
  enum Side { SIDE_BIG = -1, SIDE_UPPER = 0, SIDE_LOWER = 1 };

  static constexpr int MAX_CHUNK_VERTICES = 255;

  hkpCompressedMeshShapeBuilder() = default;
  hkpCompressedMeshShapeBuilder(const hkpCompressedMeshShapeBuilder&) = delete;
  hkpCompressedMeshShapeBuilder& operator=(const hkpCompressedMeshShapeBuilder&) = delete;

  // A new mesh with one reference, which the caller owns; the builder fills it from now on.
  hkpCompressedMeshShape* startCompressedMesh(float error, hkpCompressedMeshShape::MaterialType materialType,
                                              int bitsPerIndex);
  int openSubpart(hkpCompressedMeshShape* mesh);
  // Transforms, snaps and chunks one geometry; the input is only read.
  void addSubpartGeometry(const hkGeometry& geometry, const hkTransform& transform,
                          hkpCompressedMeshShape* mesh);
  void closeSubpart(hkpCompressedMeshShape* mesh);
  // Places a subpart: the first placement stamps its own records, later ones append instances.
  void placeSubpartInstance(int subpart, const hkTransform& transform, hkpCompressedMeshShape* mesh,
                            hkArray<hkUint32>* keys);

  // The mesh's limit check, run after every added geometry and placement. The first limit
  // exceeded stays (limits only grow) and is reported once as a warning; LIMITS_OK otherwise. A
  // mesh beyond its limits has keys that collide or big-triangle corners cut to 16 bits and must
  // not be used.
  hkpCompressedMeshShape::LimitsResult getLimitsResult() const { return m_limitsResult; }

  // Steps of adding a geometry.
  void snapTJunctions();
  static void snapToErrorGrid(hkGeometry& geometry, float error);
  static void snapVertexToErrorGrid(hkVector4& vertex, float error);
  // Moves V onto the segment A-B when its distance ratio lies in [0, 1]; false (V unchanged)
  // otherwise, with a "ratio: " report unless the edge has no length.
  static bool projectOntoTJunctionEdge(hkVector4& v, const hkVector4& a, const hkVector4& b);
  // Moves V onto the plane of the triangle A, B, C.
  static void projectOntoTJunctionFace(hkVector4& v, const hkVector4& a, const hkVector4& b,
                                       const hkVector4& c);
  void extractBigTriangles();
  void addBigTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c, int material);
  static int findOrAddVertex(hkArray<hkVector4>& vertices, const hkVector4& point);
  // Stores the big triangles in the mesh; the number of the first one stored.
  int finishBigTriangles(hkpCompressedMeshShape* mesh);

  // Chunk construction.
  void buildChunksRecursive(const hkGeometry& geometry, hkArray<Chunk>& chunks);
  int classifyTriangleAtPlane(const hkVector4& a, const hkVector4& b, const hkVector4& c, float plane,
                              int axis) const;
  static void appendGeometry(hkGeometry& target, const hkGeometry& source);
  void buildChunk(const hkGeometry& geometry, const hkAabb& box, Chunk& chunk);
  static void quantizeChunkVertices(float error, const hkVector4& offset, const hkGeometry& geometry,
                                    hkArray<hkUint16>& out);
  void storeTriangleMaterial(Chunk& chunk, int material);

  float m_error = 0.0f;
  float m_straddleRatio = 0.4f;
  bool m_mergeInputVertices = false;
  bool m_fixTJunctions = true;
  float m_tJunctionTolerance = 1e-4f;
  float m_weldTolerance = 1e-3f;
  hkGeometry m_bigTriangleGeometry;
  hkArray<TJunctionRecord> m_tJunctions;
  hkArray<hkVector4> m_coincidentVertices;
  hkArray<SubpartRecord> m_subparts;
  hkArray<int> m_shapeKeys;
  // Only the key table's ranges and hand-out are kept; no key is recorded while adding geometry.
  bool m_createShapeKeyMap = false;
  hkGeometry m_geometry;
  hkpCompressedMeshShape* m_mesh = nullptr;  // not owned
  int m_firstNewTJunction = 0;

 private:
  // What chunk construction leaves over one piece of geometry, in the order of the sequential walk
  // (lower half before upper half): the big triangles it finds (a triangle, or a whole half that
  // has nowhere else to go) and the chunks of the pieces that fit.
  struct BigTriangleFound {
    hkVector4 m_corners[3];
    int m_material = 0;
    std::unique_ptr<hkGeometry> m_half;  // set: the whole half goes to the big triangles
  };
  struct ChunkWalk {
    std::vector<BigTriangleFound> m_bigTriangles;
    std::vector<Chunk> m_chunks;
    void append(ChunkWalk&& later);
  };

  void updateLimits(const hkpCompressedMeshShape* mesh);
  // A piece of the geometry being walked: its triangles' numbers in that geometry, ascending, and
  // the vertices they use in order of first use (all of them for the whole geometry), so a piece
  // is copied out only when it becomes a chunk or big triangles.
  struct ChunkPiece {
    std::vector<int> m_triangles;
    std::vector<int> m_vertices;
    static ChunkPiece whole(const hkGeometry& geometry);
  };
  class SplitScratchPool;
  // The walk over a piece: halves of large pieces are walked at once when the chunks' materials
  // allow it; smaller pieces depth first with an explicit stack, so deep splits cannot exhaust the
  // call stack.
  void walkChunks(const hkGeometry& source, ChunkPiece piece, ChunkWalk& walk, bool atOnce,
                  SplitScratchPool& scratch);
  // One step: builds the piece's chunk when it fits, else splits it and returns true with both
  // halves, or hands a lone half to the big triangles.
  bool chunkOrSplit(const hkGeometry& source, const ChunkPiece& piece, ChunkWalk& walk, ChunkPiece& lower,
                    ChunkPiece& upper, SplitScratchPool& scratch);
  bool hasMixedMaterials(const hkGeometry& source, const ChunkPiece& piece) const;
  // Distributes the piece's triangles to the halves at the plane, noting big triangles in the walk;
  // `used` (one entry per source vertex) must be clear and is left clear.
  void splitAtPlane(const hkGeometry& source, const ChunkPiece& piece, int axis, float plane, ChunkWalk& walk,
                    ChunkPiece& lower, ChunkPiece& upper, std::vector<unsigned char>& used) const;

  ExactVertexLookup m_bigVertexLookup;  // findOrAddVertex over m_bigTriangleGeometry

  hkpCompressedMeshShape::LimitsResult m_limitsResult = hkpCompressedMeshShape::LIMITS_OK;
};
