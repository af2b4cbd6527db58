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

// The per-vertex search: a small box query around every vertex of the mesh.
void scanTJunctionVertices(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree,
                           hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices,
                           float tolerance, float weldTolerance);
