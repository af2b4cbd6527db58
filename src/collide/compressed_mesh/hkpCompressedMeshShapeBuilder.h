// Turns triangle geometry into a compressed mesh: grid snap with T-junction repair, big-triangle
// extraction, chunk construction and instance placement.
#pragma once

#include "collide/compressed_mesh/ChunkConstruction.h"
#include "collide/compressed_mesh/ExactVertexLookup.h"
#include "collide/compressed_mesh/TJunctionFinder.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "kit/KitRef.h"
#include "kit/hkArray.h"
#include "kit/hkGeometry.h"
#include "kit/hkTransform.h"
#include "kit/hkVector4.h"

class hkpCompressedMeshShapeBuilder {
 public:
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

  hkpCompressedMeshShapeBuilder() = default;
  hkpCompressedMeshShapeBuilder(const hkpCompressedMeshShapeBuilder&) = delete;
  hkpCompressedMeshShapeBuilder& operator=(const hkpCompressedMeshShapeBuilder&) = delete;

  // A new mesh, the caller's; the builder fills it from now on.
  KitRef<hkpCompressedMeshShape> startCompressedMesh(float error,
                                                     hkpCompressedMeshShape::MaterialType materialType,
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
  // One record per openSubpart.
  const hkArray<SubpartRecord>& getSubparts() const { return m_subparts; }
  // The records of every T-junction search so far, each holding where its vertex ended.
  const hkArray<TJunctionRecord>& getTJunctions() const { return m_tJunctions; }

  static void snapToErrorGrid(hkGeometry& geometry, float error);
  static void snapVertexToErrorGrid(hkVector4& vertex, float error);
  // Moves V onto the segment A-B when its distance ratio lies in [0, 1]; false (V unchanged)
  // otherwise, with a "ratio: " report unless the edge has no length.
  static bool projectOntoTJunctionEdge(hkVector4& v, const hkVector4& a, const hkVector4& b);
  // Moves V onto the plane of the triangle A, B, C.
  static void projectOntoTJunctionFace(hkVector4& v, const hkVector4& a, const hkVector4& b,
                                       const hkVector4& c);
  static int findOrAddVertex(hkArray<hkVector4>& vertices, const hkVector4& point);

  // Settings; the defaults are the conversion's.

  // Share of a chunk's 16-bit span (error x 65535, about 65.5 units at error 0.001), in (0, 1],
  // that a triangle cut by a split plane may span on the split axis and still go into a chunk; a
  // wider one becomes a big triangle. Raising it gives fewer big triangles (full precision, at most
  // 2^bitsPerIndex) but lets the halves that take cut triangles grow, so chunks split further.
  float m_straddleRatio = 0.4f;
  // Merge the vertices of each added geometry that lie within m_weldTolerance of each other before
  // the T-junction search: closes tiny gaps at the price of a merge pass and vertices moved by up
  // to that much. Off in the conversion.
  bool m_mergeInputVertices = false;
  // T-junction repair: vertices found on another triangle's edge or face are moved onto it and
  // their triangles kept in full precision as big triangles; off, only the grid snap runs. On
  // keeps seams closed after quantisation at the price of the search (a MOPP build and one query
  // per vertex) and more big triangles.
  bool m_fixTJunctions = true;
  // World units, >= 0: the slack of the tests that put a vertex on another triangle's edge or face
  // (a T-junction), and the half size of each vertex's query box. Raising it repairs wider cracks
  // but moves vertices that were meant to stand off a surface.
  float m_tJunctionTolerance = 1e-4f;
  // World units, >= 0: how near a vertex must lie to a corner of a nearby triangle to count as
  // coinciding with it (not a T-junction), and the merge distance of m_mergeInputVertices. Raising
  // it treats more near-corner vertices as joined.
  float m_weldTolerance = 1e-3f;
  // Record, per input triangle, the shape key it ends up with. Off: only the key table's ranges
  // and hand-out are kept, and no key is recorded while adding geometry (saves a key per triangle).
  bool m_createShapeKeyMap = false;

 private:
  // Steps of adding a geometry.
  void snapTJunctions();
  void extractBigTriangles();
  void addBigTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c, int material);
  // Moves what chunk construction built into the mesh, and what it could not place into the big
  // triangles.
  void addChunks(ChunkConstruction::Result& built, hkpCompressedMeshShape* mesh);
  // Stores the big triangles in the mesh; the number of the first one stored.
  int finishBigTriangles(hkpCompressedMeshShape* mesh);
  void updateLimits(const hkpCompressedMeshShape* mesh);

  float m_error = 0.0f;
  hkGeometry m_bigTriangleGeometry;
  ExactVertexLookup m_bigVertexLookup;  // findOrAddVertex over m_bigTriangleGeometry
  hkArray<TJunctionRecord> m_tJunctions;
  hkArray<hkVector4> m_coincidentVertices;  // kept, as the search gives them; nothing reads them
  hkArray<SubpartRecord> m_subparts;
  hkArray<int> m_shapeKeys;
  hkGeometry m_geometry;
  int m_firstNewTJunction = 0;
  hkpCompressedMeshShape::LimitsResult m_limitsResult = hkpCompressedMeshShape::LIMITS_OK;
};
