#include "ConversionDigests.h"

#include <cmath>
#include <cstdio>
#include <fstream>

#include "ConversionFixtures.h"
#include "GeneratedMeshes.h"

namespace digest_test {

namespace {

// OBJ coordinates are NIF units; the reader scales them by 0.0143, so a unit of the generators
// becomes about one unit of the built mesh.
constexpr double kObjScale = 70.0;

void writeObj(const hkGeometry& g, const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "w");
  if (!f) return;
  for (const hkVector4& v : g.m_vertices)
    std::fprintf(f, "v %.9g %.9g %.9g\n", v.x * kObjScale, v.y * kObjScale, v.z * kObjScale);
  for (const hkGeometry::Triangle& t : g.m_triangles)
    std::fprintf(f, "f %d %d %d\n", t.m_a + 1, t.m_b + 1, t.m_c + 1);
  std::fclose(f);
}

// Random triangles over a jittered lattice of about triangles / 2 points: each joins a point to two
// points of its 3 x 3 x 3 neighbourhood, so triangles cross each other in every direction while
// sharing corners (a soup of separate triangles at 1M would not fit the compressed mesh's chunk
// limit). One in 5000 reaches 60 to 100 points away and becomes a big triangle.
void latticeSoup(hkGeometry& g, int triangles) {
  generated_meshes::Random random(19);
  const int m = int(std::ceil(std::cbrt(triangles / 2.0)));
  for (int k = 0; k < m; ++k)
    for (int j = 0; j < m; ++j)
      for (int i = 0; i < m; ++i) {
        // Drawn in sequence, last coordinate first: the same points on any compiler.
        const double dz = random.range(-0.3, 0.3), dy = random.range(-0.3, 0.3), dx = random.range(-0.3, 0.3);
        g.m_vertices.pushBack(hkVector4(float(i + dx), float(j + dy), float(k + dz)));
      }
  auto index = [m](int i, int j, int k) { return (k * m + j) * m + i; };
  while (triangles > 0) {
    const bool big = random.next() % 5000 == 0;
    const int reach = big ? 60 + int(random.next() % 41) : 1;
    int c[3][3];
    for (int a = 0; a < 3; ++a) c[0][a] = int(random.next() % unsigned(m));
    bool inside = true;
    for (int v = 1; v < 3; ++v)
      for (int a = 0; a < 3; ++a) {
        c[v][a] = c[0][a] + int(random.next() % unsigned(2 * reach + 1)) - reach;
        inside = inside && c[v][a] >= 0 && c[v][a] < m;
      }
    if (!inside) continue;
    const int corners[3] = {index(c[0][0], c[0][1], c[0][2]), index(c[1][0], c[1][1], c[1][2]),
                            index(c[2][0], c[2][1], c[2][2])};
    const hkVector4 &p = g.m_vertices[corners[0]], &q = g.m_vertices[corners[1]],
                    &r = g.m_vertices[corners[2]];
    const double e1[3] = {q.x - p.x, q.y - p.y, q.z - p.z}, e2[3] = {r.x - p.x, r.y - p.y, r.z - p.z},
                 e3[3] = {r.x - q.x, r.y - q.y, r.z - q.z};
    const double cx = e1[1] * e2[2] - e1[2] * e2[1], cy = e1[2] * e2[0] - e1[0] * e2[2],
                 cz = e1[0] * e2[1] - e1[1] * e2[0];
    auto length = [](const double* e) { return std::sqrt(e[0] * e[0] + e[1] * e[1] + e[2] * e[2]); };
    const double longest = std::fmax(length(e1), std::fmax(length(e2), length(e3)));
    const double shortest = std::fmin(length(e1), std::fmin(length(e2), length(e3)));
    if (shortest < 0.05 || std::sqrt(cx * cx + cy * cy + cz * cz) / longest < 0.02) continue;
    g.m_triangles.expandOne().set(corners[0], corners[1], corners[2]);
    --triangles;
  }
}

}  // namespace

const char* kindName(MeshKind kind) {
  switch (kind) {
    case MeshKind::GRID:
      return "grid";
    case MeshKind::SOUP:
      return "soup";
    case MeshKind::TJUNCTIONS:
      return "box with T-junctions";
  }
  return "?";
}

hkGeometry generatedMesh(MeshKind kind, int triangles) {
  hkGeometry g;
  switch (kind) {
    case MeshKind::GRID: {
      const int n = int(std::lround(std::sqrt(triangles / 2.0)));
      generated_meshes::bumpyGrid(g, n, n, 1.0f);
      break;
    }
    case MeshKind::SOUP:
      latticeSoup(g, triangles);
      break;
    case MeshKind::TJUNCTIONS: {
      const int n = int(std::lround(std::sqrt(triangles / 56.0)));
      generated_meshes::tJunctionBox(g, n, 1.5 * n);
      break;
    }
  }
  return g;
}

uint64_t fileDigest(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return 0;
  uint64_t h = 1469598103934665603ull;
  char buffer[65536];
  while (in) {
    in.read(buffer, sizeof buffer);
    for (std::streamsize i = 0; i < in.gcount(); ++i) {
      h ^= uint64_t(static_cast<unsigned char>(buffer[i]));
      h *= 1099511628211ull;
    }
  }
  return h;
}

namespace {

uint64_t convertObjFile(const std::string& obj, const std::string& folder) {
  const std::string templ = folder + "/template.nif";
  const std::string mesh = folder + "/mesh.nif";
  conv_test::writeNif(templ, conv_test::makeTemplate(conv_test::makeChain()));
  conv_test::writeNif(mesh, conv_test::makeNode({conv_test::boxShape("visible", 100.0f)}));
  Vennatrope::NifCollisionUtility engine;
  if (engine.addCollision(obj, mesh, templ) != Vennatrope::ADD_COLLISION_OK) return 0;
  return fileDigest(mesh);
}

// A grid of n x n cells as two triangles each, with whole-number heights, its first vertex numbered
// `first`; corners written as `corner` makes them from the vertex number.
template <typename Corner>
void objGrid(std::string& out, int first, int n, int cell, int atX, int atY, Corner corner) {
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      out += "v " + std::to_string(atX + cell * i) + " " + std::to_string(atY + cell * j) + " " +
             std::to_string((i * 7 + j * 13) % 11 * 4) + "\n";
  out += "vt 0 0\nvt 1 0\nvn 0 0 1\n";
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = first + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      out += "f " + corner(a) + " " + corner(b) + " " + corner(d) + "\n";
      out += "f " + corner(a) + " " + corner(d) + " " + corner(c) + "\n";
    }
}

}  // namespace

std::string separatePartsObj() {
  std::string text = "# parts\nmtllib parts.mtl\no Ground\n";
  objGrid(text, 1, 20, 50, -500, -500, [](int v) { return std::to_string(v) + "/1/1"; });
  text += "o Crate\nusemtl SKY_HAV_MAT_WOOD\ns off\n";
  objGrid(text, 442, 4, 20, 600, 0, [](int v) { return std::to_string(v) + "//1"; });
  text += "o Ledge\nv 0 0 500\n";  // a vertex no face uses
  objGrid(text, 468, 5, 30, 0, 700, [](int v) { return std::to_string(v); });
  text += "o Slab\nusemtl Material.001\n";
  objGrid(text, 504, 3, 40, -900, 600, [](int v) { return std::to_string(v); });
  text += "o Floor\nusemtl SKY_HAV_MAT_STONE\n";
  text += "v -6000 -6000 -500\nv 6000 -6000 -500\nv 0 6000 -520\nv 0 0 -9000\n";
  text += "f 520 521 522\nf 520 523 521\n";
  return text;
}

uint64_t convertObjText(const std::string& text, const std::string& folder) {
  const std::string obj = folder + "/source.obj";
  std::ofstream(obj, std::ios::binary) << text;
  return convertObjFile(obj, folder);
}

uint64_t convertGenerated(MeshKind kind, int triangles, const std::string& folder) {
  const std::string obj = folder + "/generated.obj";
  writeObj(generatedMesh(kind, triangles), obj);
  return convertObjFile(obj, folder);
}

// Taken with the sequential code of main at c8d312c. (At 9a878c0, where the parallel work began,
// the NIF library wrote a new rigid body's rotation as zeros, not as the identity, into the
// generated template; the collision blocks of both are the same.) Taken again when files came to
// list their blocks in the order the root reaches them: the same blocks with the same values.
const std::vector<PinnedMesh>& pinnedMeshes() {
  static const std::vector<PinnedMesh> pinned = {
      {MeshKind::GRID, 10000, 0x8d7d15b4352bdf09ull},
      {MeshKind::SOUP, 10000, 0x50146e2e1834a16full},
      {MeshKind::TJUNCTIONS, 10000, 0xf13d7ea53a5dd997ull},
      {MeshKind::GRID, 100000, 0x7de07dc27c30b070ull},
      {MeshKind::SOUP, 100000, 0x707b890abab0dac6ull},
      {MeshKind::TJUNCTIONS, 100000, 0xee68ed5aaa3ad169ull},
      {MeshKind::GRID, 1000000, 0x2fcedfa9a438aa4aull},
      {MeshKind::SOUP, 1000000, 0x3002e54518684fdbull},
      {MeshKind::TJUNCTIONS, 1000000, 0x119b477d3da69137ull},
  };
  return pinned;
}

}  // namespace digest_test
