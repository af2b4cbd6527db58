// Search for T-junctions: vertices lying on an edge or the face of another triangle of the same
// geometry without being one of its corners.
#pragma once

#include "kit/hkArray.h"
#include "kit/hkGeometry.h"
#include "kit/hkVector4.h"
#include "kit/hkpBvTreeShape.h"
#include "kit/hkpSimpleMeshShape.h"

struct TJunctionRecord {
  enum Kind { KIND_NONE = 0, KIND_EDGE_AB = 1, KIND_EDGE_BC = 2, KIND_EDGE_CA = 3, KIND_FACE = 4 };

  hkVector4 m_position;  // the vertex as stored in the geometry
  int m_vertexIndex = 0;
  int m_triangleIndex = 0;  // the triangle it lies on
  int m_kind = KIND_NONE;
  hkVector4 m_cornerA;
  hkVector4 m_cornerB;
  hkVector4 m_cornerC;
};

// Builds the box-query tree over the triangles of a plain mesh; the tree holds its own references
// to the mesh and whatever else it needs. Null when no tree can be built (nothing is queried then).
typedef hkpBvTreeShape* (*TJunctionTreeBuilder)(const hkpSimpleMeshShape& mesh);

// The MOPP tree the finder uses: default build settings with chunk subdivision.
hkpBvTreeShape* buildTJunctionMoppTree(const hkpSimpleMeshShape& mesh);

// Appends one record per vertex found on another triangle's edge or face, and once each vertex
// that lies within weldTolerance of a corner of a nearby triangle. Neither list is cleared.
void findTJunctions(const hkGeometry& geometry, hkArray<TJunctionRecord>& records,
                    hkArray<hkVector4>& coincidentVertices, float tolerance, float weldTolerance,
                    TJunctionTreeBuilder buildTree = buildTJunctionMoppTree);

// Plain mesh copy of a geometry (radius 0.05, all four vertex components, no materials); its keys
// are the triangle numbers and skip degenerate triangles.
hkpSimpleMeshShape* wrapGeometryInSimpleMesh(const hkGeometry& geometry);

// The per-vertex search: a small box query around every vertex of the mesh.
void scanTJunctionVertices(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree,
                           hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices,
                           float tolerance, float weldTolerance);

// Scales x, y, z by 1 / |n| formed in double, each lane rounded once, and clears w; a vector of
// squared length 0 becomes zero.
void normalizeOrZero(hkVector4& n);

// Exactly equal in all four components, or within weldTolerance over x, y, z.
bool isCoincidentVertex(const hkVector4& p, const hkVector4& q, float weldTolerance);

// 1, 2, 3 when P lies on the edge A-B, B-C, C-A (tried in that order), 4 when it lies on the face,
// else 0.
int classifyPointOnTriangle(const hkVector4& p, const hkVector4& a, const hkVector4& b, const hkVector4& c,
                            float tolerance);

// True when one of the hit triangles has only the three given vertex numbers as corners.
bool hasHitTriangleWithCorners(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hitKeys,
                               int vertex, int edgeStart, int edgeEnd);
