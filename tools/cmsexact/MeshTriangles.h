// The triangles of a compressed mesh as the order of its input does not decide them, and their
// comparison. The order in which triangles were given decides which strips a chunk holds, which
// vertex a number names and which corner a triangle starts with; it decides neither a chunk's
// triangles nor their welding and material. Test tooling.
#pragma once

#include <array>
#include <vector>

#include "kit/hkBaseTypes.h"
#include "kit/hkpShape.h"

class hkpCompressedMeshShape;

// One triangle: its corners in the order the shape hands them out (chunk grid coordinates, or the
// bit patterns of big vertices), turned so that the smallest corner comes first, the welding codes
// of its edges turned along, and its material.
struct TriangleRecord {
  std::array<hkUint32, 9> corners{};
  hkUint16 welding = 0;  // 0 for a triangle the shape hands out no key for (degenerate)
  hkUint32 material = 0;
  hkpShapeKey key = 0;  // where the triangle is in its shape; not compared
};

struct TriangleSetComparison {
  int ours = 0, sample = 0;
  // Triangles with no triangle of the same corners on the other side.
  int onlyOurs = 0, onlySample = 0;
  // Among triangles of the same corners.
  int weldingDifferences = 0, materialDifferences = 0;
  // The sample's keys of its triangles that differ, ascending.
  std::vector<hkpShapeKey> sampleKeys;

  bool equal() const { return onlyOurs + onlySample + weldingDifferences + materialDifferences == 0; }
};

class MeshTriangles {
 public:
  explicit MeshTriangles(const hkpCompressedMeshShape& shape);

  // Every triangle of a chunk's indices, degenerate ones included; a corner that names no vertex
  // reads as all ones.
  std::vector<TriangleRecord> chunk(int chunk) const;
  std::vector<TriangleRecord> bigTriangles() const;

  // Compares the triangles as multisets: triangles of the same corners are paired, and each pair's
  // welding and material compared.
  static TriangleSetComparison compare(std::vector<TriangleRecord> ours, std::vector<TriangleRecord> sample);

 private:
  bool handsOut(hkpShapeKey key) const;

  const hkpCompressedMeshShape& m_shape;
  std::vector<hkpShapeKey> m_keys;  // ascending
};
