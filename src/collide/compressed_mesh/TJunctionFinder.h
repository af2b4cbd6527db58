// Search for T-junctions: vertices lying on an edge or the face of another triangle of the same
// geometry without being one of its corners.
#pragma once

#include "collide/compressed_mesh/TJunctionRecord.h"
#include "kit/KitRef.h"
#include "kit/hkArray.h"
#include "kit/hkGeometry.h"
#include "kit/hkVector4.h"
#include "kit/hkpBvTreeShape.h"
#include "kit/hkpSimpleMeshShape.h"

// Builds the box-query tree over the triangles of a plain mesh; the tree holds its own references
// to the mesh and whatever else it needs. Null when no tree can be built (nothing is queried then).
typedef KitRef<hkpBvTreeShape> (*TJunctionTreeBuilder)(const hkpSimpleMeshShape& mesh);

// The MOPP tree the finder uses: default build settings with chunk subdivision.
KitRef<hkpBvTreeShape> buildTJunctionMoppTree(const hkpSimpleMeshShape& mesh);

// Appends one record per vertex found on another triangle's edge or face, and once each vertex
// that lies within weldTolerance of a corner of a nearby triangle. Neither list is cleared.
void findTJunctions(const hkGeometry& geometry, hkArray<TJunctionRecord>& records,
                    hkArray<hkVector4>& coincidentVertices, float tolerance, float weldTolerance,
                    TJunctionTreeBuilder buildTree = buildTJunctionMoppTree);

// Plain mesh copy of a geometry (radius 0.05, all four vertex components, no materials); its keys
// are the triangle numbers and skip degenerate triangles.
KitRef<hkpSimpleMeshShape> wrapGeometryInSimpleMesh(const hkGeometry& geometry);

// How far the per-vertex search goes. The full search takes every key of every query and keeps
// every record. It gives way to the bounded search, which takes the first boundedKeys keys of each
// query and keeps the first freeRecords records of each vertex, when more than
// maxCrowdedVertices vertices with queries of their own (not one of a run of vertices at one
// position, which share one) meet more than freeKeys triangles, or when it would spend more than
// spareKeys keys beyond the first freeKeys of its queries or spareRecords records beyond the
// first freeRecords of its vertices.
//
// No ordinary mesh comes near: its vertices meet a few dozen triangles (the densest a few
// hundred) and lie on one or two edges. A stack of near-copies of a triangle does: each of its
// vertices meets every copy and lies on edges and faces of many, so the full search and its
// records grow with the square of the copies, while the bounded one stays linear. The full
// search learns that it must give way after at most maxCrowdedVertices queries of freeKeys keys.
struct TJunctionSearchLimits {
  int m_freeKeys = 1024;
  int m_freeRecords = 8;
  long long m_maxCrowdedVertices = 8192;
  long long m_spareKeys = 1ll << 25;    // about a second on four cores
  long long m_spareRecords = 1ll << 20;  // 80 MB
  int m_boundedKeys = 64;
};

// The per-vertex search: a small box query around every vertex of the mesh. Whether the full
// search gives way depends only on the mesh, never on the number of threads.
void scanTJunctionVertices(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree,
                           hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices,
                           float tolerance, float weldTolerance,
                           const TJunctionSearchLimits& limits = TJunctionSearchLimits());
