// Generated test meshes (closed box, bumpy terrain, soup of hinges and loose triangles) and the
// checks that every welded mesh must pass.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <tuple>
#include <vector>

#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/hkGeometry.h"
#include "kit/hkpTriangleShape.h"

namespace welding_test {

// Coordinates on a 1/64 grid: exact in float, and a decoded vertex (within half the 0.001 grid
// step of its input) still rounds back to its grid point.
constexpr double kGrid = 64.0;

inline float onGrid(double v) {
  return float(std::round(v * kGrid) / kGrid);
}

inline int addVertex(hkGeometry& g, double x, double y, double z) {
  g.m_vertices.pushBack(hkVector4(onGrid(x), onGrid(y), onGrid(z), 0.0f));
  return g.m_vertices.getSize() - 1;
}

// A cube of n x n cells per face, edge length `size`, wound counter-clockwise seen from outside.
inline hkGeometry closedBox(int n, double size) {
  hkGeometry g;
  std::map<std::tuple<int, int, int>, int> index;
  auto vertex = [&](int i, int j, int k) {
    auto key = std::make_tuple(i, j, k);
    auto it = index.find(key);
    if (it != index.end()) return it->second;
    const int v = addVertex(g, size * i / n, size * j / n, size * k / n);
    index[key] = v;
    return v;
  };
  // For each face: the fixed axis, its side and two in-face axes ordered so that u x v points out.
  struct Face {
    int axis, side, u, v;
  } faces[] = {{0, 0, 2, 1}, {0, 1, 1, 2}, {1, 0, 0, 2}, {1, 1, 2, 0}, {2, 0, 1, 0}, {2, 1, 0, 1}};
  for (const Face& f : faces) {
    for (int a = 0; a < n; ++a)
      for (int b = 0; b < n; ++b) {
        int corner[4];
        const int du[4] = {0, 1, 1, 0}, dv[4] = {0, 0, 1, 1};
        for (int c = 0; c < 4; ++c) {
          int p[3];
          p[f.axis] = f.side * n;
          p[f.u] = a + du[c];
          p[f.v] = b + dv[c];
          corner[c] = vertex(p[0], p[1], p[2]);
        }
        g.m_triangles.expandOne().set(corner[0], corner[1], corner[2]);
        g.m_triangles.expandOne().set(corner[0], corner[2], corner[3]);
      }
  }
  return g;
}

// A bumpy height field of nx x ny unit cells, facing +z, with alternating diagonals.
inline hkGeometry bumpyTerrain(int nx, int ny, unsigned seed) {
  hkGeometry g;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> noise(-0.15, 0.15);
  for (int j = 0; j <= ny; ++j)
    for (int i = 0; i <= nx; ++i)
      addVertex(g, i, j, 0.8 * std::sin(i * 0.37) * std::cos(j * 0.23) + noise(random));
  auto at = [&](int i, int j) { return j * (nx + 1) + i; };
  for (int j = 0; j < ny; ++j)
    for (int i = 0; i < nx; ++i) {
      const int a = at(i, j), b = at(i + 1, j), c = at(i + 1, j + 1), d = at(i, j + 1);
      if ((i + j) & 1) {
        g.m_triangles.expandOne().set(a, b, c);
        g.m_triangles.expandOne().set(a, c, d);
      } else {
        g.m_triangles.expandOne().set(a, b, d);
        g.m_triangles.expandOne().set(b, c, d);
      }
    }
  return g;
}

// Pairs of triangles hinged along a shared edge at random angles, each pair alone in its cell,
// mixed with loose random triangles that may cut through anything in theirs.
inline hkGeometry hingeSoup(int pairs, int loose, unsigned seed) {
  hkGeometry g;
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const int side = int(std::ceil(std::cbrt(double(pairs))));
  for (int p = 0; p < pairs; ++p) {
    const double cx = 6.0 * (p % side), cy = 6.0 * ((p / side) % side), cz = 6.0 * (p / (side * side));
    // A random frame: edge direction e, in-plane direction w, both unit and orthogonal.
    const double theta = unit(random) * 6.2831853, phi = std::acos(2 * unit(random) - 1);
    const double e[3] = {std::sin(phi) * std::cos(theta), std::sin(phi) * std::sin(theta), std::cos(phi)};
    double h[3] = {unit(random) - 0.5, unit(random) - 0.5, unit(random) - 0.5};
    const double he = h[0] * e[0] + h[1] * e[1] + h[2] * e[2];
    for (int k = 0; k < 3; ++k) h[k] -= he * e[k];
    const double hl = std::sqrt(h[0] * h[0] + h[1] * h[1] + h[2] * h[2]);
    for (double& v : h) v /= hl;
    const double n[3] = {e[1] * h[2] - e[2] * h[1], e[2] * h[0] - e[0] * h[2], e[0] * h[1] - e[1] * h[0]};
    const double length = 1.0 + 2.0 * unit(random);
    const double angle = (unit(random) * 2 - 1) * 3.0;
    auto point = [&](double along, double out, double up) {
      return addVertex(g, cx + along * e[0] + out * h[0] + up * n[0],
                       cy + along * e[1] + out * h[1] + up * n[1],
                       cz + along * e[2] + out * h[2] + up * n[2]);
    };
    const int s = point(0, 0, 0), t = point(length, 0, 0);
    const int apex = point(length * 0.5, 1.5, 0);
    // The neighbour lies across the edge (towards -h), turned down by angle.
    const int other = point(length * 0.4, -1.5 * std::cos(angle), -1.5 * std::sin(angle));
    g.m_triangles.expandOne().set(s, t, apex);
    g.m_triangles.expandOne().set(t, s, other);
  }
  std::uniform_real_distribution<double> place(0.0, 6.0 * side);
  for (int l = 0; l < loose; ++l) {
    const double x = place(random), y = place(random), z = place(random);
    const int a = addVertex(g, x, y, z);
    // Offsets drawn in sequence, last coordinate first: the same mesh on any compiler.
    const double bz = 3 * unit(random) - 1.5, by = 3 * unit(random) - 1.5, bx = 3 * unit(random) - 1.5;
    const int b = addVertex(g, x + bx, y + by, z + bz);
    const double cz = 3 * unit(random) - 1.5, cy = 3 * unit(random) - 1.5, cx = 3 * unit(random) - 1.5;
    const int c = addVertex(g, x + cx, y + cy, z + cz);
    g.m_triangles.expandOne().set(a, b, c);
  }
  return g;
}

// Signed angle of the surface with normal nb beyond the edge s -> e of the surface with normal
// na, in double precision (points in grid units).
template <typename Point>
double trueAngle(const Point& s, const Point& e, const hkVector4& na, const hkVector4& nb) {
  double d[3] = {double(std::get<0>(e) - std::get<0>(s)), double(std::get<1>(e) - std::get<1>(s)),
                 double(std::get<2>(e) - std::get<2>(s))};
  const double a[3] = {na.x, na.y, na.z}, b[3] = {nb.x, nb.y, nb.z};
  const double u[3] = {d[1] * a[2] - d[2] * a[1], d[2] * a[0] - d[0] * a[2], d[0] * a[1] - d[1] * a[0]};
  return std::atan2(
      u[0] * b[0] + u[1] * b[1] + u[2] * b[2],
      std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]) * (a[0] * b[0] + a[1] * b[1] + a[2] * b[2]));
}

struct WeldedEdge {
  hkpShapeKey key;
  int code;
  hkVector4 normal;
  hkVector4 start, end;
};

// The angle the welding finds for the neighbour with normal nb across edge a.
inline float weldingAngle(const WeldedEdge& a, const hkVector4& nb) {
  hkVector4 e, u;
  e.setSub(a.end, a.start);
  e.normalize3();
  u.setCross(e, a.normal);
  u.normalize3();
  return hkpMeshWeldingUtility::signedEdgeAngle(a.normal, u, nb);
}

// True when an angle lies within the grouping tolerance (0.001) of a bucket bound: a neighbour
// touching the edge's end at an angle just below can then open the group on one side only.
inline bool nearBucketBound(float angle) {
  const int code = hkpMeshWeldingUtility::edgeAngleCode(angle);
  return hkpMeshWeldingUtility::edgeAngleCode(angle - 0.001f) != code ||
         hkpMeshWeldingUtility::edgeAngleCode(angle + 0.001f) != code;
}

struct PropertySummary {
  int triangles = 0;
  int sharedEdges = 0;  // edges with exactly one triangle on each side, both checked
  int openEdges = 0;
  int splitEdges = 0;             // shared edges whose two codes differ (next to a bucket bound)
  std::map<int, int> codeCounts;  // codes on shared edges
};

// Every keyed triangle: bit 15 clear and codes up to 30. Every edge run by exactly one triangle each
// way: the same code on both sides, unless the angle lies next to a bucket bound, and within one
// bucket of the true angle's.
inline PropertySummary checkWeldedMesh(const hkpShapeContainer& mesh) {
  typedef std::tuple<long, long, long> Point;
  auto id = [](const hkVector4& v) {
    return Point(std::lround(v.x * kGrid), std::lround(v.y * kGrid), std::lround(v.z * kGrid));
  };
  std::map<std::pair<Point, Point>, std::vector<WeldedEdge>> edges;
  PropertySummary summary;
  hkpShapeContainer::ShapeBuffer buffer;
  for (hkpShapeKey k = mesh.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = mesh.getNextKey(k)) {
    const auto* t = static_cast<const hkpTriangleShape*>(mesh.getChildShape(k, buffer));
    ++summary.triangles;
    EXPECT_EQ(t->m_weldingInfo & 0x8000, 0) << "key " << k;
    const hkVector4 n = hkpMeshWeldingUtility::triangleNormal(t->m_vertexA, t->m_vertexB, t->m_vertexC);
    for (int f = 0; f < 3; ++f) {
      const int code = (t->m_weldingInfo >> (5 * f)) & 31;
      EXPECT_LE(code, 30) << "key " << k << " edge " << f;
      const hkVector4& a = t->getVertex(f);
      const hkVector4& b = t->getVertex((f + 1) % 3);
      edges[{id(a), id(b)}].push_back({k, code, n, a, b});
    }
  }
  for (const auto& entry : edges) {
    const auto reverse = edges.find({entry.first.second, entry.first.first});
    if (reverse == edges.end()) {
      if (entry.second.size() == 1) ++summary.openEdges;
      continue;
    }
    if (entry.second.size() != 1 || reverse->second.size() != 1) continue;
    const WeldedEdge& a = entry.second[0];
    const WeldedEdge& b = reverse->second[0];
    if (entry.first > reverse->first) continue;  // each shared edge once
    const double angle = trueAngle(entry.first.first, entry.first.second, a.normal, b.normal);
    if (a.code != b.code) {
      // Both sides see the same main angle; only the grouping can split them, by one bucket.
      const float seen = weldingAngle(a, b.normal);
      EXPECT_TRUE(nearBucketBound(seen) && std::abs(a.code - b.code) == 1)
          << "keys " << a.key << " and " << b.key << ": codes " << a.code << " and " << b.code << ", angle "
          << seen;
      ++summary.splitEdges;
    }
    // The bucket of the true angle, give or take one for the approximations and the quantisation.
    EXPECT_LE(std::abs(a.code - int(hkpMeshWeldingUtility::edgeAngleCode(float(angle)))), 1)
        << "keys " << a.key << " and " << b.key << ", angle " << angle;
    ++summary.sharedEdges;
    ++summary.codeCounts[a.code];
  }
  return summary;
}

}  // namespace welding_test
