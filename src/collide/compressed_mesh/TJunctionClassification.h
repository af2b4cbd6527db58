// How a vertex stands to a triangle near it in the T-junction search: coincident with a corner,
// on an edge, on the face or off it; and whether a hit triangle already joins it to an edge.
#pragma once

#include "collide/compressed_mesh/TJunctionRecord.h"
#include "kit/hkArray.h"
#include "kit/hkVector4.h"
#include "kit/hkpSimpleMeshShape.h"

// Scales x, y, z by 1 / |n| formed in double, each lane rounded once, and clears w; a vector of
// squared length 0 becomes zero.
void normalizeOrZero(hkVector4& n);

// Exactly equal in all four components, or within weldTolerance over x, y, z.
bool isCoincidentVertex(const hkVector4& p, const hkVector4& q, float weldTolerance);

// isCoincidentVertex for one weld tolerance without a square root per pair: the rounded root of
// the rounded squared distance grows with that square, so it is at most the tolerance exactly when
// the square is at most the largest float whose root rounds to at most the tolerance.
class CoincidenceTest {
 public:
  explicit CoincidenceTest(float weldTolerance);
  bool operator()(const hkVector4& p, const hkVector4& q) const {
    if (p.equals4(q)) return true;
    const float dx = p.x - q.x;
    const float dy = p.y - q.y;
    const float dz = p.z - q.z;
    return float(double(dx) * dx + double(dy) * dy + double(dz) * dz) <= m_largestSquare;
  }

 private:
  float m_largestSquare;  // -1 when no distance passes (a negative or NaN tolerance)
};

// 1, 2, 3 when P lies on the edge A-B, B-C, C-A (tried in that order), 4 when it lies on the face,
// else 0.
int classifyPointOnTriangle(const hkVector4& p, const hkVector4& a, const hkVector4& b, const hkVector4& c,
                            float tolerance);

// True when one of the hit triangles has only the three given vertex numbers as corners.
bool hasHitTriangleWithCorners(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hitKeys,
                               int vertex, int edgeStart, int edgeEnd);
