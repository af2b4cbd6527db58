// Helpers for the builder tests: a grid tree for the T-junction search, geometry makers, the
// conversion's build sequence, key decoding and report capture.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "ConversionBuild.h"
#include "FloatBits.h"
#include "OneBoxAtATimeTree.h"
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"
#include "kit/hkError.h"
#include "kit/hkpTriangleShape.h"

namespace builder_test {

using tess_test::bits;
using tess_test::fromBits;

// Conservative box query by a uniform grid over the triangle boxes (widened by the triangle
// radius); keys come back in ascending order, each once.
class GridTree : public OneBoxAtATimeTree {
 public:
  // Collects every child triangle's box at zero tolerance, their union, and the sum of each box's
  // three extents. The cell edge is that sum divided by three times the triangle count, so it is
  // the mean extent per axis, never below 1e-3. For example, boxes of 1x1x1 and 2x2x2 give (3 + 6)
  // / (3 * 2) = 1.5.
  explicit GridTree(const hkpSimpleMeshShape& mesh) : m_mesh(&mesh) {
    // The reference is released in the destructor, so the mesh stays alive as long as the tree.
    mesh.addReference();
    hkAabb all;
    all.setEmpty();
    std::vector<std::pair<hkpShapeKey, hkAabb>> boxes;
    hkpShapeBuffer buffer;
    double sizeSum = 0;
    for (hkpShapeKey k = mesh.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = mesh.getNextKey(k)) {
      hkAabb box;
      mesh.getChildShape(k, buffer)->getAabb(hkTransform::getIdentity(), 0.0f, box);
      all.includeAabb(box);
      sizeSum += double(box.m_max.x) - box.m_min.x + double(box.m_max.y) - box.m_min.y + double(box.m_max.z) -
                 box.m_min.z;
      boxes.push_back({k, box});
    }
    // With no triangles, no cells and no large entries exist, so every query appends nothing.
    if (boxes.empty()) return;
    m_origin = all.m_min;
    m_cell = std::max(1e-3, sizeSum / (3.0 * boxes.size()));
    for (const auto& kb : boxes) {
      int lo[3], hi[3];
      cellRange(kb.second, lo, hi);
      const double cells = double(hi[0] - lo[0] + 1) * (hi[1] - lo[1] + 1) * (hi[2] - lo[2] + 1);
      // A box covering 16 cells per axis (4096) is still stored cell by cell; one covering 17 per
      // axis is kept in m_large and tested on every query instead.
      if (cells > 4096) {
        m_large.push_back(kb);
        continue;
      }
      for (int x = lo[0]; x <= hi[0]; ++x)
        for (int y = lo[1]; y <= hi[1]; ++y)
          for (int z = lo[2]; z <= hi[2]; ++z) m_cells[{x, y, z}].push_back(kb.first);
    }
  }
  ~GridTree() override { m_mesh->removeReference(); }

  // Appends to keys without clearing them. A box whose minimum exceeds its maximum on any axis, or
  // that compares false because of NaN, yields nothing.
  void queryKeysInAabb(const hkAabb& box, hkArray<hkpShapeKey>& keys) const override {
    for (int c = 0; c < 3; ++c)
      if (!(box.m_min(c) <= box.m_max(c))) return;
    int lo[3], hi[3];
    cellRange(box, lo, hi);
    std::vector<hkpShapeKey> found;
    for (int x = lo[0]; x <= hi[0]; ++x)
      for (int y = lo[1]; y <= hi[1]; ++y)
        for (int z = lo[2]; z <= hi[2]; ++z) {
          auto it = m_cells.find({x, y, z});
          if (it != m_cells.end()) found.insert(found.end(), it->second.begin(), it->second.end());
        }
    for (const auto& kb : m_large)
      if (kb.second.overlaps(box)) found.push_back(kb.first);
    // A triangle stored in several cells is collected once per visited cell, and large ones are
    // added separately, so sorting and removing duplicates gives ascending keys, each once.
    std::sort(found.begin(), found.end());
    found.erase(std::unique(found.begin(), found.end()), found.end());
    for (hkpShapeKey k : found) keys.pushBack(k);
  }
  void getAabb(const hkTransform& t, float tolerance, hkAabb& out) const override {
    m_mesh->getAabb(t, tolerance, out);
  }

 private:
  struct Cell {
    int x, y, z;
    // Orders cells lexicographically by x, then y, then z, as std::map needs.
    bool operator<(const Cell& o) const { return x != o.x ? x < o.x : y != o.y ? y < o.y : z < o.z; }
  };
  // floor gives negative indices below the origin: with origin 0 and cell 1.5, v = -0.1 maps to
  // cell -1. The clamp to plus or minus 1e6 keeps the int conversion in range for very distant
  // coordinates.
  int cellOf(float v, int axis) const {
    double c = std::floor((double(v) - m_origin(axis)) / m_cell);
    return int(std::max(-1e6, std::min(1e6, c)));
  }
  void cellRange(const hkAabb& box, int* lo, int* hi) const {
    for (int c = 0; c < 3; ++c) {
      lo[c] = cellOf(box.m_min(c), c);
      hi[c] = cellOf(box.m_max(c), c);
    }
  }

  const hkpSimpleMeshShape* m_mesh;
  hkVector4 m_origin;
  double m_cell = 1.0;
  std::map<Cell, std::vector<hkpShapeKey>> m_cells;
  std::vector<std::pair<hkpShapeKey, hkAabb>> m_large;  // triangles spanning many cells
};

inline KitRef<hkpBvTreeShape> buildGridTree(const hkpSimpleMeshShape& mesh) {
  return KitRef<hkpBvTreeShape>(new GridTree(mesh));
}

struct Tri {
  int a, b, c, material;
};

inline hkGeometry makeGeometry(const std::vector<hkVector4>& vertices, const std::vector<Tri>& triangles) {
  hkGeometry g;
  for (const hkVector4& v : vertices) g.m_vertices.pushBack(v);
  for (const Tri& t : triangles) g.m_triangles.expandOne().set(t.a, t.b, t.c, t.material);
  return g;
}

using tess_test::buildCompressedMesh;

struct DecodedTriangle {
  hkpShapeKey key;
  hkVector4 v[3];
};

// Every child is cast to hkpTriangleShape. Its three vertices are copied in the same iteration in
// which the pointer is obtained.
inline std::vector<DecodedTriangle> decodeAll(const hkpShapeContainer& shape) {
  std::vector<DecodedTriangle> out;
  hkpShapeBuffer buffer;
  for (hkpShapeKey k = shape.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = shape.getNextKey(k)) {
    const hkpTriangleShape* t = static_cast<const hkpTriangleShape*>(shape.getChildShape(k, buffer));
    out.push_back({k, {t->m_vertexA, t->m_vertexB, t->m_vertexC}});
  }
  return out;
}

// Collects the texts that reach the report channel while it lives.
class ReportCapture {
 public:
  // Installs collect with this object and keeps the previous function. The destructor restores it
  // with a null object, so captures must end in reverse order of creation.
  ReportCapture() : m_previous(hkError::getReportFunction()) { hkError::setReportFunction(&collect, this); }
  ~ReportCapture() { hkError::setReportFunction(m_previous, nullptr); }
  const std::vector<std::string>& texts() const { return m_texts; }

 private:
  // Copies each text. The return value is 0 for every report.
  static int collect(const char* text, void* object) {
    static_cast<ReportCapture*>(object)->m_texts.push_back(text);
    return 0;
  }
  hkErrorReportFunction m_previous;
  std::vector<std::string> m_texts;
};

}  // namespace builder_test
