// Generated triangle meshes for MOPP builds, and the exact triangle-box test that checks them.
#pragma once

#include <vector>

#include "kit/KitRef.h"
#include "kit/hkpSimpleMeshShape.h"

class hkpMoppCode;

namespace mopp_test {

// A bumpy height field of n x n quads (2 n^2 triangles) over [0, n] x [0, n].
KitRef<hkpSimpleMeshShape> makeGrid(int n, float cellSize = 1.0f);
// The inside of a closed box room, each face an n x n grid (12 n^2 triangles).
KitRef<hkpSimpleMeshShape> makeBoxRoom(int n);
// count random triangles of mixed sizes in a cube of 100.
KitRef<hkpSimpleMeshShape> makeSoup(int count, unsigned seed);

// True when the triangle and the closed box share a point (separating axis test in double).
bool triangleIntersectsBox(const hkVector4& a, const hkVector4& b, const hkVector4& c, const double min[3],
                           const double max[3]);

// The triangles of a container, decoded through its keys.
struct DecodedMesh {
  std::vector<hkpShapeKey> keys;
  std::vector<hkVector4> vertices;  // three per key
};
DecodedMesh decodeTriangles(const hkpShapeContainer& container);

// Query boxes of every kind a tree shape meets: points, thin slabs, boxes across the faces of the
// mesh's box and boxes larger than it.
std::vector<hkAabb> makeQueryBoxes(const DecodedMesh& mesh, int count, unsigned seed);
std::vector<hkAabb> makeQueryBoxes(const hkpSimpleMeshShape& mesh, int count, unsigned seed);

struct ConservativenessResult {
  long long missing = 0;       // triangles touching a query box but not reported
  long long intersecting = 0;  // triangles touching a query box
  long long returned = 0;      // distinct keys reported
  double tightness() const { return intersecting ? double(returned) / double(intersecting) : 1.0; }
};

// Runs every box through a tree shape over the mesh and its code and checks the keys against
// the triangles that truly touch the box.
ConservativenessResult checkConservative(const hkpShapeCollection& mesh, const hkpMoppCode* code,
                                         const std::vector<hkAabb>& boxes);

}  // namespace mopp_test
