// Welding of close vertices of one triangle geometry.
#pragma once

#include "kit/hkArray.h"
#include "kit/hkGeometry.h"
#include "kit/hkVector4.h"

// Merges vertices within `tolerance` of each other, renumbers the triangles and drops those that
// collapse. The merged vertex list is in ascending x (ties in input order).
void mergeCloseVertices(hkGeometry& geometry, float tolerance);

// As mergeCloseVertices; `vertexRemap` gets each input vertex's index in the merged list and
// `triangleRemap` each input triangle's index after compaction, or -1 when it was dropped.
void mergeCloseVerticesWithRemap(hkGeometry& geometry, float tolerance, hkArray<int>& vertexRemap,
                                 hkArray<int>& triangleRemap);

// The sorted sweep: appends the surviving vertices to `merged` in sweep order and sets `remap`
// (one entry per input vertex) to their positions there. A vertex merges into the first survivor
// within `tolerance` in ascending x; merging is not transitive and survivors keep their position.
void computeVertexMergeRemap(const hkArray<hkVector4>& vertices, hkArray<hkVector4>& merged,
                             hkArray<int>& remap, float tolerance);

// True when two corners of the triangle name the same vertex.
bool hasRepeatedVertexIndex(const hkGeometry::Triangle& triangle);
