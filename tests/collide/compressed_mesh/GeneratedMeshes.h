// Deterministic generated meshes for the builder's round-trip tests and benchmark.
#pragma once

#include <cmath>
#include <cstdint>

#include "kit/hkGeometry.h"

namespace generated_meshes {

// Small deterministic generator (the same numbers on every platform).
class Random {
 public:
  explicit Random(std::uint64_t seed) : m_state(seed * 0x9E3779B97F4A7C15ull + 1) {}
  std::uint32_t next() {
    m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
    return std::uint32_t(m_state >> 33);
  }
  // Uniform in [lo, hi).
  double range(double lo, double hi) { return lo + (hi - lo) * (next() / 2147483648.0); }

 private:
  std::uint64_t m_state;
};

// Bumpy terrain of nx * ny cells (two triangles each) of the given size, centred on the origin.
// With stripes > 1 the material changes in that many bands along x.
inline void bumpyGrid(hkGeometry& g, int nx, int ny, float cell, int stripes = 1, int material = 0) {
  const int base = g.m_vertices.getSize();
  Random random(std::uint64_t(nx) * 7919 + std::uint64_t(ny));
  for (int j = 0; j <= ny; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const double h = 2.0 * std::sin(i * 0.31) * std::cos(j * 0.23) + random.range(-0.05, 0.05);
      g.m_vertices.pushBack(
          hkVector4(float((i - nx / 2) * double(cell)), float((j - ny / 2) * double(cell)), float(h)));
    }
  }
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      const int v00 = base + j * (nx + 1) + i, v10 = v00 + 1, v01 = v00 + nx + 1, v11 = v01 + 1;
      const int m = stripes > 1 ? material + i * stripes / nx : material;
      g.m_triangles.expandOne().set(v00, v10, v11, m);
      g.m_triangles.expandOne().set(v00, v11, v01, m);
    }
  }
}

// One face of a box: a grid of cells x cells on the square corner + s*u + t*v, s, t in [0, 1],
// wound so that u x v is the outward normal.
inline void boxFace(hkGeometry& g, const double corner[3], const double u[3], const double v[3], int cells,
                    int material) {
  const int base = g.m_vertices.getSize();
  for (int j = 0; j <= cells; ++j) {
    for (int i = 0; i <= cells; ++i) {
      const double s = double(i) / cells, t = double(j) / cells;
      g.m_vertices.pushBack(hkVector4(float(corner[0] + s * u[0] + t * v[0]),
                                      float(corner[1] + s * u[1] + t * v[1]),
                                      float(corner[2] + s * u[2] + t * v[2])));
    }
  }
  for (int j = 0; j < cells; ++j) {
    for (int i = 0; i < cells; ++i) {
      const int v00 = base + j * (cells + 1) + i, v10 = v00 + 1, v01 = v00 + cells + 1, v11 = v01 + 1;
      g.m_triangles.expandOne().set(v00, v10, v11, material);
      g.m_triangles.expandOne().set(v00, v11, v01, material);
    }
  }
}

// A closed box of the given side centred on the origin whose faces are gridded at n (z faces),
// 2n (x faces) and 3n (y faces) cells: along every box edge the finer face's vertices lie on the
// coarser face's edges (T-junctions). Each face has its own vertices. 56 n^2 triangles.
inline void tJunctionBox(hkGeometry& g, int n, double side, int material = 0) {
  const double h = side / 2;
  const double x[3] = {side, 0, 0}, y[3] = {0, side, 0}, z[3] = {0, 0, side};
  const double nx[3] = {-side, 0, 0};
  const double c000[3] = {-h, -h, -h}, c100[3] = {h, -h, -h}, c001[3] = {-h, -h, h}, c110[3] = {h, h, -h};
  boxFace(g, c000, y, x, n, material);       // bottom, normal -z
  boxFace(g, c001, x, y, n, material);       // top, normal +z
  boxFace(g, c000, z, y, 2 * n, material);   // x = -h, normal -x
  boxFace(g, c100, y, z, 2 * n, material);   // x = +h, normal +x
  boxFace(g, c000, x, z, 3 * n, material);   // y = -h, normal -y
  boxFace(g, c110, nx, z, 3 * n, material);  // y = +h, normal +y
}

// Separate random triangles in a cube around the origin, each with corners at least 0.05 apart
// and a smallest height of at least 0.02; about one in bigEvery spans 70 to 120 units.
inline void randomSoup(hkGeometry& g, int count, std::uint64_t seed, int bigEvery = 100, int material = 0) {
  Random random(seed);
  const double half = 1.5 * std::cbrt(double(count));
  while (count > 0) {
    const bool big = bigEvery > 0 && random.next() % std::uint32_t(bigEvery) == 0;
    const double size = big ? random.range(70, 120) : random.range(0.1, 2.0);
    double p[3][3];
    for (int c = 0; c < 3; ++c) p[0][c] = random.range(-half, half);
    for (int k = 1; k < 3; ++k)
      for (int c = 0; c < 3; ++c) p[k][c] = p[0][c] + random.range(-size, size);
    double e1[3], e2[3], e3[3];
    for (int c = 0; c < 3; ++c) {
      e1[c] = p[1][c] - p[0][c];
      e2[c] = p[2][c] - p[0][c];
      e3[c] = p[2][c] - p[1][c];
    }
    const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                 cz = e1[0] * e2[1] - e1[1] * e2[0];
    const double area2 = std::sqrt(cx * cx + cy * cy + cz * cz);
    const double l1 = std::sqrt(e1[0] * e1[0] + e1[1] * e1[1] + e1[2] * e1[2]);
    const double l2 = std::sqrt(e2[0] * e2[0] + e2[1] * e2[1] + e2[2] * e2[2]);
    const double l3 = std::sqrt(e3[0] * e3[0] + e3[1] * e3[1] + e3[2] * e3[2]);
    const double longest = std::fmax(l1, std::fmax(l2, l3));
    if (std::fmin(l1, std::fmin(l2, l3)) < 0.05 || area2 / longest < 0.02) continue;
    const int base = g.m_vertices.getSize();
    for (int k = 0; k < 3; ++k)
      g.m_vertices.pushBack(hkVector4(float(p[k][0]), float(p[k][1]), float(p[k][2])));
    g.m_triangles.expandOne().set(base, base + 1, base + 2, material);
    --count;
  }
}

}  // namespace generated_meshes
