/*
 * Builds triangle meshes for MOPP tests and checks whether a compiled MOPP code returns every
 * triangle that touches a query box. There are three generators: a rolling height grid, a closed
 * room of six gridded walls, and a seeded soup of triangles in mixed sizes. decodeTriangles reads
 * triangles back from any shape container, so the rest of the file sees a mesh as keys plus their
 * vertices. makeQueryBoxes draws seeded boxes of five kinds over the mesh bounds.
 * checkConservative runs each box through a hkpMoppBvTreeShape and compares the keys it returns
 * with an exact triangle/box test, counting how many were missed.
 */
#include "MoppTestMeshes.h"

#include <algorithm>
#include <cmath>
#include <random>
#include <unordered_map>

#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkpTriangleShape.h"

namespace mopp_test {

namespace {

// Returns the new vertex's index, which callers use directly as a triangle corner.
int addVertex(hkpSimpleMeshShape* mesh, float x, float y, float z) {
  mesh->m_vertices.pushBack(hkVector4(x, y, z, 0.0f));
  return mesh->m_vertices.getSize() - 1;
}

void addTriangle(hkpSimpleMeshShape* mesh, int a, int b, int c) {
  hkpSimpleMeshShape::Triangle t;
  t.m_a = a;
  t.m_b = b;
  t.m_c = c;
  mesh->m_triangles.pushBack(t);
}

// Quads of an n x n grid spanned by origin + u * i + v * j.
void addGridFace(hkpSimpleMeshShape* mesh, int n, const double origin[3], const double u[3],
                 const double v[3]) {
  // Indices are offset by the vertices already present, so each face refers only to its own block
  // of (n+1)^2 vertices.
  const int first = mesh->m_vertices.getSize();
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      addVertex(mesh, float(origin[0] + u[0] * i + v[0] * j), float(origin[1] + u[1] * i + v[1] * j),
                float(origin[2] + u[2] * i + v[2] * j));
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // For n = 2 and first = 0 the cell at i = 0, j = 0 has a = 0 and gives triangles (0,1,4) and
      // (0,4,3), since a row holds n + 1 = 3 vertices.
      const int a = first + j * (n + 1) + i;
      addTriangle(mesh, a, a + 1, a + n + 2);
      addTriangle(mesh, a, a + n + 2, a + n + 1);
    }
  }
}

}  // namespace

// Gives (n+1)^2 vertices spaced cellSize apart in x and y, and 2n^2 triangles wound the same way
// as in addGridFace.
KitRef<hkpSimpleMeshShape> makeGrid(int n, float cellSize) {
  KitRef<hkpSimpleMeshShape> mesh(new hkpSimpleMeshShape());
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      const double x = i * double(cellSize), y = j * double(cellSize);
      // Height is a broad swell of amplitude 3 plus a shorter ripple of amplitude 0.4, so
      // neighbouring cells are not coplanar.
      const double h = 3.0 * std::sin(x * 0.07) * std::cos(y * 0.05) + 0.4 * std::sin(x * 1.3 + y * 0.7);
      addVertex(mesh.get(), float(x), float(y), float(h));
    }
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i;
      addTriangle(mesh.get(), a, a + 1, a + n + 2);
      addTriangle(mesh.get(), a, a + n + 2, a + n + 1);
    }
  }
  return mesh;
}

KitRef<hkpSimpleMeshShape> makeBoxRoom(int n) {
  KitRef<hkpSimpleMeshShape> mesh(new hkpSimpleMeshShape());
  const double s = 40.0 / n;  // a room of 40 x 40 x 40
  for (int axis = 0; axis < 3; ++axis) {
    for (int side = 0; side < 2; ++side) {
      double origin[3] = {0, 0, 0}, u[3] = {0, 0, 0}, v[3] = {0, 0, 0};
      // Each wall lies on the plane where that axis is 0 or 40, and u and v step along the other
      // two axes in cyclic order; swapping them on the far side reverses the winding of that
      // wall's triangles.
      origin[axis] = side * 40.0;
      u[(axis + 1) % 3] = s;
      v[(axis + 2) % 3] = s;
      if (side) std::swap(u, v);  // face inwards on both sides
      addGridFace(mesh.get(), n, origin, u, v);
    }
  }
  return mesh;
}

KitRef<hkpSimpleMeshShape> makeSoup(int count, unsigned seed) {
  KitRef<hkpSimpleMeshShape> mesh(new hkpSimpleMeshShape());
  // A fixed seed gives the same soup on every run.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> pos(0.0f, 100.0f), off(-1.0f, 1.0f);
  std::uniform_int_distribution<int> sizeClass(0, 9);
  for (int t = 0; t < count; ++t) {
    // The second draw is made only when the first is not 0, so about 10% of triangles get size 15,
    // 45% get 2 and 45% get 0.5.
    const float size = sizeClass(rng) == 0 ? 15.0f : (sizeClass(rng) < 5 ? 2.0f : 0.5f);
    const float cx = pos(rng), cy = pos(rng), cz = pos(rng);
    int v[3];
    for (int k = 0; k < 3; ++k) {
      // Drawn last coordinate first, in sequence: the order of the pinned fingerprints on any compiler.
      const float dz = off(rng), dy = off(rng), dx = off(rng);
      v[k] = addVertex(mesh.get(), cx + size * dx, cy + size * dy, cz + size * dz);
    }
    addTriangle(mesh.get(), v[0], v[1], v[2]);
  }
  return mesh;
}

// Separating-axis test over 13 axes: the three box axes, the triangle normal, and the nine cross
// products of box axes with triangle edges. It returns true when no axis separates the two.
bool triangleIntersectsBox(const hkVector4& a, const hkVector4& b, const hkVector4& c, const double min[3],
                           const double max[3]) {
  double centre[3], half[3], v[3][3];
  for (int i = 0; i < 3; ++i) {
    centre[i] = 0.5 * (min[i] + max[i]);
    half[i] = 0.5 * (max[i] - min[i]);
    // Vertices are moved so the box is centred at the origin, which makes the box's radius along
    // any axis the sum of half-extent times the absolute axis component.
    v[0][i] = double(a(i)) - centre[i];
    v[1][i] = double(b(i)) - centre[i];
    v[2][i] = double(c(i)) - centre[i];
  }
  // Separating axis: dot products of the vertices against the box's radius along it.
  auto separated = [&](const double axis[3]) {
    double p[3];
    for (int k = 0; k < 3; ++k) p[k] = v[k][0] * axis[0] + v[k][1] * axis[1] + v[k][2] * axis[2];
    const double r =
        half[0] * std::fabs(axis[0]) + half[1] * std::fabs(axis[1]) + half[2] * std::fabs(axis[2]);
    // The comparisons are strict, so a triangle that only touches the box counts as intersecting;
    // a zero axis never separates, because every projection and the radius are then 0.
    return std::min({p[0], p[1], p[2]}) > r || std::max({p[0], p[1], p[2]}) < -r;
  };
  for (int i = 0; i < 3; ++i) {
    const double axis[3] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
    if (separated(axis)) return false;
  }
  double e[3][3];
  for (int k = 0; k < 3; ++k)
    for (int i = 0; i < 3; ++i) e[k][i] = v[(k + 1) % 3][i] - v[k][i];
  const double normal[3] = {e[0][1] * e[1][2] - e[0][2] * e[1][1], e[0][2] * e[1][0] - e[0][0] * e[1][2],
                            e[0][0] * e[1][1] - e[0][1] * e[1][0]};
  if (separated(normal)) return false;
  for (int k = 0; k < 3; ++k) {
    for (int i = 0; i < 3; ++i) {
      const double unit[3] = {i == 0 ? 1.0 : 0.0, i == 1 ? 1.0 : 0.0, i == 2 ? 1.0 : 0.0};
      const double axis[3] = {unit[1] * e[k][2] - unit[2] * e[k][1], unit[2] * e[k][0] - unit[0] * e[k][2],
                              unit[0] * e[k][1] - unit[1] * e[k][0]};
      if (separated(axis)) return false;
    }
  }
  return true;
}

// Goes through every key of the container, skips children that are missing or not triangles, and
// stores three vertices for each key it keeps, in key order.
DecodedMesh decodeTriangles(const hkpShapeContainer& container) {
  DecodedMesh mesh;
  hkpShapeBuffer buffer;
  for (hkpShapeKey key = container.getFirstKey(); key != HK_INVALID_SHAPE_KEY;
       key = container.getNextKey(key)) {
    const hkpShape* shape = container.getChildShape(key, buffer);
    if (!shape || shape->getType() != HK_SHAPE_TRIANGLE) continue;
    const hkpTriangleShape* triangle = static_cast<const hkpTriangleShape*>(shape);
    mesh.keys.push_back(key);
    for (int k = 0; k < 3; ++k) mesh.vertices.push_back(triangle->getVertex(k));
  }
  return mesh;
}

std::vector<hkAabb> makeQueryBoxes(const hkpSimpleMeshShape& mesh, int count, unsigned seed) {
  return makeQueryBoxes(decodeTriangles(mesh), count, seed);
}

std::vector<hkAabb> makeQueryBoxes(const DecodedMesh& mesh, int count, unsigned seed) {
  hkAabb bounds;
  bounds.setEmpty();
  for (const hkVector4& v : mesh.vertices) bounds.includePoint(v);
  std::mt19937 rng(seed);
  std::vector<hkAabb> boxes;
  for (int q = 0; q < count; ++q) {
    hkAabb box;
    // The five kinds repeat by q; q / 5 then advances once per cycle, choosing the thin axis for
    // slabs and the corner for kind 2.
    const int kind = q % 5;
    for (int i = 0; i < 3; ++i) {
      const float lo = bounds.m_min(i), hi = bounds.m_max(i), ext = hi - lo;
      // The centre is drawn for every kind, even kind 2 which overwrites it, so each axis takes
      // the same number of draws from the sequence.
      float c = std::uniform_real_distribution<float>(lo, hi)(rng), w = 0.0f;
      switch (kind) {
        case 0:
          w = 0.0f;
          break;  // a point
        case 1:
          w = i == (q / 5) % 3 ? 0.01f : ext * 0.3f;
          break;  // a thin slab
        case 2:   // across a face of the mesh's box
          // The centre goes to the bounds' min or max on every axis, which places the box on a
          // corner of the mesh bounds.
          c = (q / 5) % 2 ? lo : hi;
          w = std::uniform_real_distribution<float>(0.02f, 0.3f)(rng) * ext;
          break;
        case 3:
          w = std::uniform_real_distribution<float>(0.001f, 0.05f)(rng) * ext;
          break;
        default:
          // Width is 1 to 3 times the mesh extent on each axis.
          w = std::uniform_real_distribution<float>(1.0f, 3.0f)(rng) * ext;
          break;  // larger than it all
      }
      box.m_min(i) = c - 0.5f * w;
      box.m_max(i) = c + 0.5f * w;
    }
    boxes.push_back(box);
  }
  return boxes;
}

// Counts, over all boxes: distinct known keys returned, triangles that truly intersect, and
// intersecting triangles whose key was not returned.
ConservativenessResult checkConservative(const hkpShapeCollection& mesh, const hkpMoppCode* code,
                                         const std::vector<hkAabb>& boxes) {
  ConservativenessResult result;
  const DecodedMesh decoded = decodeTriangles(mesh);
  std::unordered_map<hkpShapeKey, size_t> index;
  for (size_t i = 0; i < decoded.keys.size(); ++i) index.emplace(decoded.keys[i], i);
  hkpMoppBvTreeShape* shape = new hkpMoppBvTreeShape(&mesh, code);
  std::vector<char> seen(decoded.keys.size(), 0);
  for (const hkAabb& box : boxes) {
    hkArray<hkpShapeKey> keys;
    shape->queryKeysInAabb(box, keys);
    // seen is cleared for each box, so a key returned twice for one box counts once, and keys the
    // mesh does not contain are ignored.
    std::fill(seen.begin(), seen.end(), 0);
    for (hkpShapeKey key : keys) {
      auto it = index.find(key);
      if (it != index.end() && !seen[it->second]) {
        seen[it->second] = 1;
        ++result.returned;
      }
    }
    const double min[3] = {box.m_min.x, box.m_min.y, box.m_min.z};
    const double max[3] = {box.m_max.x, box.m_max.y, box.m_max.z};
    for (size_t t = 0; t < decoded.keys.size(); ++t) {
      const hkVector4 &a = decoded.vertices[3 * t], &b = decoded.vertices[3 * t + 1],
                      &c = decoded.vertices[3 * t + 2];
      bool boxesMeet = true;
      // The cheap bounds overlap test runs first; only triangles whose bounds meet the box go on
      // to the exact test.
      for (int i = 0; i < 3 && boxesMeet; ++i) {
        const double lo = std::min({a(i), b(i), c(i)}), hi = std::max({a(i), b(i), c(i)});
        boxesMeet = lo <= max[i] && hi >= min[i];
      }
      if (!boxesMeet || !triangleIntersectsBox(a, b, c, min, max)) continue;
      ++result.intersecting;
      if (!seen[t]) ++result.missing;
    }
  }
  // Releases the reference the tree shape was created with.
  shape->removeReference();
  return result;
}

}  // namespace mopp_test
