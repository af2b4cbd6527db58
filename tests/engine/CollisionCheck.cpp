/*
 * Checks a written NIF's collision against the source triangles and fills a report. It reads the
 * file's block chain, records the material table and welding counts, then decodes the shape and
 * its MOPP code and runs the code validator. Every shape key is turned into a triangle tagged with
 * its material code, and each one is queried through a MOPP tree by its box and by its centroid.
 * Last, source and decoded triangles are matched both ways through a grid index keyed on
 * centroids. If the data or MOPP block is missing, the report comes back with `complete` false and
 * every count at its default.
 */
#include "CollisionCheck.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "ConversionFixtures.h"
#include "MoppCodeValidator.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "kit/KitRef.h"
#include "kit/hkpTriangleShape.h"
#include "kit/hkpTriangleUtil.h"

namespace conv_test {

namespace {

struct Tri {
  hkVector4 v[3];
  uint32_t code;
};

// Cells of a grid over triangle centroids, to find candidates quickly.
using Cell = std::tuple<int, int, int>;
// floor sends negative coordinates to negative cells; x = -0.2 with size 0.5 lands in cell -1, not
// 0.
Cell cellOf(const hkVector4& p, float size) {
  return Cell(int(std::floor(p.x / size)), int(std::floor(p.y / size)), int(std::floor(p.z / size)));
}
hkVector4 centroid(const Tri& t) {
  return hkVector4((t.v[0].x + t.v[1].x + t.v[2].x) / 3, (t.v[0].y + t.v[1].y + t.v[2].y) / 3,
                   (t.v[0].z + t.v[1].z + t.v[2].z) / 3, 0);
}
bool near(const hkVector4& a, const hkVector4& b, float tolerance) {
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance &&
         std::fabs(a.z - b.z) <= tolerance;
}
// Same corners in the same cyclic order (the winding kept).
bool sameTriangle(const Tri& a, const Tri& b, float tolerance) {
  // Tries the three rotations of b, so a triangle whose winding is reversed never matches.
  for (int r = 0; r < 3; ++r)
    if (near(a.v[0], b.v[r], tolerance) && near(a.v[1], b.v[(r + 1) % 3], tolerance) &&
        near(a.v[2], b.v[(r + 2) % 3], tolerance))
      return true;
  return false;
}

class TriangleIndex {
 public:
  // Keeps only a reference to `tris`, so the vector must outlive the index.
  TriangleIndex(const std::vector<Tri>& tris, float cell) : m_tris(tris), m_cell(cell) {
    for (size_t i = 0; i < tris.size(); ++i) m_cells[cellOf(centroid(tris[i]), cell)].push_back(i);
  }
  // Index of a matching triangle, or -1.
  long find(const Tri& t, float tolerance) const {
    const Cell c = cellOf(centroid(t), m_cell);
    // Searches the 27 cells around the query's cell. A centroid moves by at most `tolerance` per
    // coordinate when its corners do, so a match is always found while tolerance stays below the
    // cell size. The first match is returned, so identical copies all resolve to one entry.
    for (int dx = -1; dx <= 1; ++dx)
      for (int dy = -1; dy <= 1; ++dy)
        for (int dz = -1; dz <= 1; ++dz) {
          const auto it = m_cells.find(Cell(std::get<0>(c) + dx, std::get<1>(c) + dy, std::get<2>(c) + dz));
          if (it == m_cells.end()) continue;
          for (size_t i : it->second)
            if (sameTriangle(t, m_tris[i], tolerance)) return long(i);
        }
    return -1;
  }

 private:
  const std::vector<Tri>& m_tris;
  float m_cell;
  std::map<Cell, std::vector<size_t>> m_cells;
};

}  // namespace

WrittenCollisionReport checkWrittenCollision(const std::string& path, const Vennatrope::GeometryList& source,
                                             float tolerance) {
  WrittenCollisionReport report;
  const Chain chain = chainOf(nif::ReadNifTree(path));
  if (!chain.data || !chain.mopp) return report;
  report.complete = true;
  for (const nif::bhkCMSDMaterial& m : chain.data->GetChunkMaterials())
    report.materialCodes.push_back(m.skyrimMaterial);
  for (const nif::bhkCMSDChunk& c : chain.data->GetChunks()) {
    // indices2 holds the welding values, one expected for each index.
    if (c.indices2.size() != c.indices.size()) ++report.weldingCountsDiffer;
    report.nonZeroWelding +=
        int(std::count_if(c.indices2.begin(), c.indices2.end(), [](uint16_t w) { return w; }));
  }
  // For big triangles the welding value is stored in unknownShort1.
  for (const nif::bhkCMSDBigTris& t : chain.data->GetBigTris()) report.nonZeroWelding += t.unknownShort1 != 0;

  const KitRef<hkpCompressedMeshShape> shape(shapeFromBlock(*chain.data));
  const KitRef<hkpMoppCode> code(codeFromBlock(*chain.mopp));
  report.buildType = int(code->m_buildType);
  const MoppValidationReport validation = MoppCodeValidator::validate(*code);
  report.validatorErrors = validation.errorText();

  // Decoded triangles with the code of their material table entry.
  std::vector<Tri> decoded;
  std::vector<hkpShapeKey> keys;
  hkpShapeContainer::ShapeBuffer buffer;
  // The bits of a key above m_bitsPerWIndex pick the section: 0 means a big triangle whose
  // position is in the low m_bitsPerIndex bits, and n means chunk n - 1. With 17 bits the mask is
  // 0x1FFFF.
  const hkUint32 positionMask = (1u << shape->m_bitsPerIndex) - 1;
  for (hkpShapeKey key = shape->getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = shape->getNextKey(key)) {
    const auto* t = static_cast<const hkpTriangleShape*>(shape->getChildShape(key, buffer));
    // Keys with no triangle are skipped and do not count as decoded.
    if (t == nullptr) continue;
    const hkUint32 section = key >> shape->m_bitsPerWIndex;
    const hkUint32 material = section == 0 ? shape->m_bigTriangles[int(key & positionMask)].m_material
                                           : shape->m_chunks[int(section - 1)].m_materialInfo;
    Tri tri{{t->m_vertexA, t->m_vertexB, t->m_vertexC},
            material < report.materialCodes.size() ? report.materialCodes[material] : 0xFFFFFFFFu};
    decoded.push_back(tri);
    keys.push_back(key);
  }
  report.decoded = int(decoded.size());

  // Every decoded triangle is found by a query at a point on it and by its own box.
  hkpMoppBvTreeShape* tree = new hkpMoppBvTreeShape(shape.get(), code.get());
  const hkAabb& bounds = shape->m_bounds;
  for (size_t i = 0; i < decoded.size(); ++i) {
    const Tri& t = decoded[i];
    hkAabb box;
    box.setEmpty();
    for (const hkVector4& v : t.v) {
      box.includePoint(v);
      // Counted per vertex, so one triangle can add up to 3.
      if (v.x < bounds.m_min.x || v.y < bounds.m_min.y || v.z < bounds.m_min.z || v.x > bounds.m_max.x ||
          v.y > bounds.m_max.y || v.z > bounds.m_max.z)
        ++report.outsideBounds;
    }
    const hkVector4 c = centroid(t);
    bool found = true;
    // Both its box and a zero-size box at its centroid must return the triangle's key.
    for (const hkAabb& query : {box, hkAabb(c, c)}) {
      hkArray<hkpShapeKey> hits;
      tree->queryKeysInAabb(query, hits);
      found = found && std::find(hits.begin(), hits.end(), keys[i]) != hits.end();
    }
    if (!found) ++report.unreported;
  }
  tree->removeReference();

  // Both ways between the source's non-degenerate triangles and the decoded ones.
  std::vector<Tri> wanted;
  for (const hkGeometry& g : source)
    for (const hkGeometry::Triangle& t : g.m_triangles) {
      const hkVector4 &a = g.m_vertices[t.m_a], &b = g.m_vertices[t.m_b], &c = g.m_vertices[t.m_c];
      // Degenerate source triangles are skipped, so the shape may drop them without counting as
      // unmatched.
      if (isTriangleDegenerate(a, b, c, 1e-7f)) continue;
      wanted.push_back(Tri{{a, b, c}, uint32_t(t.m_material)});
    }
  // The neighbour search covers tolerances up to this cell size of 0.5.
  const float cell = 0.5f;
  const TriangleIndex decodedIndex(decoded, cell);
  const TriangleIndex wantedIndex(wanted, cell);
  for (const Tri& t : wanted) {
    const long i = decodedIndex.find(t, tolerance);
    // A source triangle counts for at most one fault: unmatched or, if matched, wrong material.
    if (i < 0)
      ++report.unmatchedSource;
    else if (decoded[size_t(i)].code != t.code)
      ++report.wrongMaterial;
  }
  for (const Tri& t : decoded)
    if (wantedIndex.find(t, tolerance) < 0) ++report.unmatchedDecoded;
  return report;
}

}  // namespace conv_test
