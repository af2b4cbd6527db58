/*
 * Lists a compressed mesh's triangles in a form that does not depend on strip layout or on which
 * corner a triangle starts with, and compares two such lists as multisets. The constructor
 * collects and sorts the shape's keys. chunk and bigTriangles then decode each triangle's corners,
 * welding and material, and give welding 0 when the shape hands out no key. compare sorts both
 * lists by content and merges them, pairing triangles that have the same corners.
 */
#include "MeshTriangles.h"

#include <algorithm>
#include <cstring>
#include <tuple>

#include "collide/compressed_mesh/hkpCompressedMeshShape.h"

namespace {

using Corner = std::array<hkUint32, 3>;
// Fills every coordinate of a corner whose vertex index is out of range, so such triangles still
// sort and compare.
constexpr hkUint32 kNoCorner = 0xFFFFFFFFu;

// The corners turned so that the smallest comes first, and the welding codes with them: the code of
// edge k (bits 5k .. 5k + 4) belongs to the edge from corner k to corner k + 1.
TriangleRecord turned(const Corner (&corners)[3], hkUint16 welding, hkUint32 material, hkpShapeKey key) {
  // Strict less-than keeps the earliest of equal smallest corners, so a triangle with repeated
  // corners still turns the same way every time.
  int first = 0;
  for (int r = 1; r < 3; ++r)
    if (corners[r] < corners[first]) first = r;
  TriangleRecord t;
  // Bit 15 stays where it is, and only the three 5-bit edge codes move. With first = 1, the code
  // in bits 5..9 (edge 1 to 2) moves to bits 0..4.
  t.welding = hkUint16(welding & 0x8000u);
  for (int k = 0; k < 3; ++k) {
    const int from = (first + k) % 3;
    std::copy(corners[from].begin(), corners[from].end(), t.corners.begin() + 3 * k);
    t.welding = hkUint16(t.welding | (((welding >> (5 * from)) & 0x1Fu) << (5 * k)));
  }
  t.material = material;
  t.key = key;
  return t;
}

Corner bitsOf(const hkVector4& v) {
  Corner c;
  for (int axis = 0; axis < 3; ++axis) {
    const float x = v(axis);
    // Stores raw float bits, so big-triangle corners match only when their floats are
    // bit-identical.
    std::memcpy(&c[size_t(axis)], &x, sizeof x);
  }
  return c;
}

bool byContent(const TriangleRecord& a, const TriangleRecord& b) {
  // Ordering by welding and material after corners keeps equal-corner triangles in a fixed order,
  // which lets compare pair them one to one.
  return std::tie(a.corners, a.welding, a.material) < std::tie(b.corners, b.welding, b.material);
}

}  // namespace

MeshTriangles::MeshTriangles(const hkpCompressedMeshShape& shape) : m_shape(shape) {
  hkArray<hkpShapeKey> keys;
  shape.collectKeys(keys);
  m_keys.assign(keys.begin(), keys.end());
  // Sorted for the binary search in handsOut.
  std::sort(m_keys.begin(), m_keys.end());
}

bool MeshTriangles::handsOut(hkpShapeKey key) const {
  return std::binary_search(m_keys.begin(), m_keys.end(), key);
}

std::vector<TriangleRecord> MeshTriangles::chunk(int chunk) const {
  std::vector<TriangleRecord> out;
  const hkpCompressedMeshShape::Chunk* d = &m_shape.m_chunks[chunk];
  if (d->m_reference != hkpCompressedMeshShape::NO_INDEX) {
    // A reference past the last chunk yields no triangles rather than an out-of-range read.
    if (d->m_reference >= m_shape.m_chunks.getSize()) return out;
    d = &m_shape.m_chunks[d->m_reference];
  }
  const auto corner = [&](int position) {
    const int v = 3 * int(d->m_indices[position]);
    if (v + 2 >= d->m_vertices.getSize()) return Corner{kNoCorner, kNoCorner, kNoCorner};
    return Corner{d->m_vertices[v], d->m_vertices[v + 1], d->m_vertices[v + 2]};
  };
  int winding = 0;
  // The p + 2 bound stops before a triangle whose last corner would fall past the index list.
  for (int p = d->nextTrianglePosition(-1, winding); p >= 0 && p + 2 < d->m_indices.getSize();
       p = d->nextTrianglePosition(p, winding)) {
    // An odd strip triangle is handed out with its first and last corners swapped.
    Corner c[3] = {corner(p), corner(p + 1), corner(p + 2)};
    if (winding) std::swap(c[0], c[2]);
    const hkpShapeKey key = m_shape.getChunkKey(chunk, p, winding);
    // The welding of a triangle without a key counts as 0, and so does a position past the welding
    // list.
    const hkUint16 welding =
        handsOut(key) && p < d->m_weldingInfo.getSize() ? d->m_weldingInfo[p] : hkUint16(0);
    out.push_back(turned(c, welding, d->m_materialInfo, key));
  }
  return out;
}

std::vector<TriangleRecord> MeshTriangles::bigTriangles() const {
  std::vector<TriangleRecord> out;
  const int numVertices = m_shape.m_bigVertices.getSize();
  for (int i = 0; i < m_shape.m_bigTriangles.getSize(); ++i) {
    const hkpCompressedMeshShape::BigTriangle& t = m_shape.m_bigTriangles[i];
    Corner c[3];
    const hkUint16 numbers[3] = {t.m_a, t.m_b, t.m_c};
    for (int k = 0; k < 3; ++k)
      c[k] = numbers[k] < numVertices ? bitsOf(m_shape.m_bigVertices[numbers[k]])
                                      : Corner{kNoCorner, kNoCorner, kNoCorner};
    const hkpShapeKey key = m_shape.getBigTriangleKey(i);
    out.push_back(turned(c, handsOut(key) ? t.m_weldingInfo : hkUint16(0), t.m_material, key));
  }
  return out;
}

TriangleSetComparison MeshTriangles::compare(std::vector<TriangleRecord> ours,
                                             std::vector<TriangleRecord> sample) {
  TriangleSetComparison r;
  r.ours = int(ours.size());
  r.sample = int(sample.size());
  std::sort(ours.begin(), ours.end(), byContent);
  std::sort(sample.begin(), sample.end(), byContent);
  size_t i = 0, j = 0;
  while (i < ours.size() || j < sample.size()) {
    // Both lists are sorted by corners first, so this is a merge: the side with the smaller
    // corners has no partner. Equal corners pair in welding-then-material order.
    if (j == sample.size() || (i < ours.size() && ours[i].corners < sample[j].corners)) {
      ++r.onlyOurs;
      ++i;
    } else if (i == ours.size() || sample[j].corners < ours[i].corners) {
      ++r.onlySample;
      // Only the sample's keys are recorded; triangles found only in ours are merely counted.
      r.sampleKeys.push_back(sample[j++].key);
    } else {
      const bool welding = ours[i].welding != sample[j].welding;
      const bool material = ours[i].material != sample[j].material;
      r.weldingDifferences += welding;
      r.materialDifferences += material;
      if (welding || material) r.sampleKeys.push_back(sample[j].key);
      ++i;
      ++j;
    }
  }
  std::sort(r.sampleKeys.begin(), r.sampleKeys.end());
  return r;
}
