#include <gtest/gtest.h>

#include <vector>

#include "BuilderTestSupport.h"

using namespace builder_test;

namespace {

typedef hkpCompressedMeshShape Mesh;

// A builder bound to a fresh mesh of the given material type (error 0.001).
struct ChunkFixture {
  hkpCompressedMeshShapeBuilder builder;
  Mesh* mesh;
  explicit ChunkFixture(Mesh::MaterialType type = Mesh::MATERIAL_SINGLE_VALUE_PER_CHUNK) {
    mesh = builder.startCompressedMesh(0.001f, type, 17);
  }
  ~ChunkFixture() { mesh->removeReference(); }
  void build(const hkGeometry& g) { builder.buildChunksRecursive(g, mesh->m_chunks); }
};

// n vertices along x from 0 to extent, no triangles.
hkGeometry pointRow(int n, float extent) {
  hkGeometry g;
  for (int i = 0; i < n; ++i)
    g.m_vertices.pushBack(hkVector4(i == n - 1 ? extent : extent * i / (n - 1), 0, 0));
  return g;
}

struct FitCase {
  int vertices;
  float extent;
  int chunks;
};

TEST(ChunkConstruction, FitTestCountsVerticesAndLongestExtent) {
  const FitCase cases[] = {
      {255, 10.0f, 1},  // at the vertex limit
      {256, 10.0f, 0},  // split, and a split without triangles makes nothing
      {3, 65.533f, 1},  // below error * 65534
      {3, 65.535f, 0},  // above it
      {0, 0.0f, 1},     // an empty vertex array fits too
  };
  for (const FitCase& c : cases) {
    ChunkFixture f;
    f.build(pointRow(c.vertices, c.extent));
    ASSERT_EQ(f.mesh->m_chunks.getSize(), c.chunks) << c.vertices << " vertices, extent " << c.extent;
    if (c.chunks == 0) continue;
    const Mesh::Chunk& chunk = f.mesh->m_chunks[0];
    // A chunk without triangles: its vertices, no strips or indices, no material (-1).
    EXPECT_EQ(chunk.getNumVertices(), c.vertices);
    EXPECT_TRUE(chunk.m_indices.isEmpty());
    EXPECT_TRUE(chunk.m_stripLengths.isEmpty());
    EXPECT_EQ(chunk.m_materialInfo, 0xFFFFFFFFu);
    EXPECT_EQ(chunk.m_reference, 0xFFFF);
    EXPECT_EQ(chunk.m_transformIndex, 0xFFFF);
    if (c.vertices == 0) {
      for (int i = 0; i < 4; ++i) EXPECT_EQ(bits(chunk.m_offset(i)), 0x7F7FFFEEu);
    }
  }
}

TEST(ChunkConstruction, QuantisationRoundsHalfUpFromTheOffset) {
  hkGeometry g;
  const float xs[] = {0.0005f, 0.0015f, 1.0f, 0.0f, 65.534f};
  const hkUint16 expected[] = {1, 1, 1000, 0, 65534};
  for (float x : xs) g.m_vertices.pushBack(hkVector4(x, 2.0f * x, 0.0f));
  hkArray<hkUint16> out;
  hkpCompressedMeshShapeBuilder::quantizeChunkVertices(0.001f, hkVector4(0, 0, 0, 0), g, out);
  ASSERT_EQ(out.getSize(), 15);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[3 * i], expected[i]) << xs[i];
    EXPECT_EQ(out[3 * i + 2], 0);
  }
  // Offset taken from a fitting geometry's box: its minimum corner quantises to 0, its extent to
  // at most 65534.
  ChunkFixture f;
  hkGeometry row = pointRow(200, 65.533f);
  for (hkVector4& v : row.m_vertices) v.y = -v.x;
  f.build(row);
  ASSERT_EQ(f.mesh->m_chunks.getSize(), 1);
  const Mesh::Chunk& chunk = f.mesh->m_chunks[0];
  EXPECT_EQ(chunk.m_offset.y, -65.533f);
  EXPECT_EQ(chunk.m_vertices[0], 0);
  EXPECT_EQ(chunk.m_vertices[3 * 199 + 1], 0);
  EXPECT_EQ(chunk.m_vertices[3 * 199], 65533);
  EXPECT_EQ(chunk.m_vertices[1], 65533);
}

// A small triangle at p spanning one unit on every axis.
void addCornerTriangle(hkGeometry& g, const hkVector4& p, int material = 0) {
  const int base = g.m_vertices.getSize();
  g.m_vertices.pushBack(p);
  g.m_vertices.pushBack(hkVector4(p.x + 1, p.y, p.z));
  g.m_vertices.pushBack(hkVector4(p.x, p.y + 1, p.z + 1));
  g.m_triangles.expandOne().set(base, base + 1, base + 2, material);
}

std::vector<hkVector4> chunkOffsets(const Mesh& mesh) {
  std::vector<hkVector4> out;
  for (const Mesh::Chunk& c : mesh.m_chunks) out.push_back(c.m_offset);
  return out;
}

TEST(ChunkConstruction, EqualExtentsSplitXBeforeYBeforeZAndLowerHalvesFirst) {
  // Three triangles in three corners of a cube whose extents are equal: x is split first, then
  // the lower half, with equal y and z extents, on y.
  ChunkFixture f;
  hkGeometry g;
  addCornerTriangle(g, hkVector4(100, 0, 0));
  addCornerTriangle(g, hkVector4(0, 100, 0));
  addCornerTriangle(g, hkVector4(0, 0, 100));
  f.build(g);
  const std::vector<hkVector4> offsets = chunkOffsets(*f.mesh);
  ASSERT_EQ(offsets.size(), 3u);
  EXPECT_TRUE(offsets[0].equals3(hkVector4(0, 0, 100)));
  EXPECT_TRUE(offsets[1].equals3(hkVector4(0, 100, 0)));
  EXPECT_TRUE(offsets[2].equals3(hkVector4(100, 0, 0)));
  // Each chunk holds its own vertices, numbered from 0.
  for (const Mesh::Chunk& c : f.mesh->m_chunks) {
    EXPECT_EQ(c.getNumVertices(), 3);
    EXPECT_EQ(c.m_indices.getSize(), 3);
    EXPECT_EQ(c.m_indices[0], 0);
    EXPECT_EQ(c.m_indices[1], 1);
    EXPECT_EQ(c.m_indices[2], 2);
  }
  EXPECT_TRUE(f.builder.m_bigTriangleGeometry.m_triangles.isEmpty());
}

TEST(ChunkConstruction, TwoTrianglesFarApartAlongXBecomeTwoChunksInOrder) {
  ChunkFixture f;
  hkGeometry g;
  addCornerTriangle(g, hkVector4(100, 0, 0), 7);
  addCornerTriangle(g, hkVector4(0, 0, 0), 7);
  f.build(g);
  ASSERT_EQ(f.mesh->m_chunks.getSize(), 2);
  EXPECT_EQ(f.mesh->m_chunks[0].m_offset.x, 0.0f);
  EXPECT_EQ(f.mesh->m_chunks[1].m_offset.x, 100.0f);
  EXPECT_EQ(f.mesh->m_chunks[0].m_materialInfo, 7u);
}

TEST(ChunkConstruction, MixedMaterialsAreSplitOrSentToBigTriangles) {
  {
    // Two materials side by side: split until each chunk has one.
    ChunkFixture f;
    hkGeometry g;
    addCornerTriangle(g, hkVector4(0, 0, 0), 1);
    addCornerTriangle(g, hkVector4(3, 0, 0), 2);
    f.build(g);
    ASSERT_EQ(f.mesh->m_chunks.getSize(), 2);
    EXPECT_EQ(f.mesh->m_chunks[0].m_materialInfo, 1u);
    EXPECT_EQ(f.mesh->m_chunks[1].m_materialInfo, 2u);
  }
  {
    // Two materials on one spot: the split leaves one half empty, so both go to the big triangles.
    ChunkFixture f;
    hkGeometry g;
    addCornerTriangle(g, hkVector4(0, 0, 0), 1);
    addCornerTriangle(g, hkVector4(0, 0, 0), 2);
    f.build(g);
    EXPECT_EQ(f.mesh->m_chunks.getSize(), 0);
    const hkGeometry& big = f.builder.m_bigTriangleGeometry;
    ASSERT_EQ(big.m_triangles.getSize(), 2);
    EXPECT_EQ(big.m_triangles[0].m_material, 1);
    EXPECT_EQ(big.m_triangles[1].m_material, 2);
    EXPECT_EQ(big.m_vertices.getSize(), 6);
  }
  {
    // Under a per-triangle material type mixed materials share a chunk.
    ChunkFixture f(Mesh::MATERIAL_ONE_BYTE_PER_TRIANGLE);
    hkGeometry g;
    addCornerTriangle(g, hkVector4(0, 0, 0), 1);
    addCornerTriangle(g, hkVector4(3, 0, 0), 2);
    f.build(g);
    EXPECT_EQ(f.mesh->m_chunks.getSize(), 1);
  }
}

struct StraddleCase {
  float lo, hi, plane;
  int side;
};

TEST(ChunkConstruction, StraddlersStayWholeUpToTheRatioWidth) {
  // error * 65535 * 0.4 = 26.214
  const StraddleCase cases[] = {
      {0, 26.2f, 10, hkpCompressedMeshShapeBuilder::SIDE_UPPER},  // centre 13.1 above the plane
      {0, 26.2f, 20, hkpCompressedMeshShapeBuilder::SIDE_LOWER},  // centre below
      {0, 26.3f, 10, hkpCompressedMeshShapeBuilder::SIDE_BIG},
      {-20, 6.3f, 0, hkpCompressedMeshShapeBuilder::SIDE_BIG},
      {0, 4, 4, hkpCompressedMeshShapeBuilder::SIDE_LOWER},    // touches the plane from below
      {4, 104, 4, hkpCompressedMeshShapeBuilder::SIDE_UPPER},  // touches from above, however wide
      {0, 100, 100, hkpCompressedMeshShapeBuilder::SIDE_LOWER},
      {0, 2, 1, hkpCompressedMeshShapeBuilder::SIDE_UPPER},  // centre on the plane
  };
  ChunkFixture f;
  for (const StraddleCase& c : cases) {
    for (int axis = 0; axis < 3; ++axis) {
      hkVector4 a(5, 5, 5), b(5, 5, 5), mid(5, 5, 5);
      a(axis) = c.lo;
      b(axis) = c.hi;
      mid(axis) = (c.lo + c.hi) / 2;
      EXPECT_EQ(f.builder.classifyTriangleAtPlane(mid, b, a, c.plane, axis), c.side)
          << c.lo << ".." << c.hi << " at " << c.plane << " axis " << axis;
    }
  }
}

TEST(ChunkConstruction, WideStraddlerBecomesBigWhileTheRestIsChunked) {
  ChunkFixture f;
  hkGeometry g;
  addCornerTriangle(g, hkVector4(0, 0, 0));
  addCornerTriangle(g, hkVector4(99, 0, 0));
  // Spans 30 units across the midpoint plane x = 50.
  g.m_vertices.pushBack(hkVector4(35, 0, 0));
  g.m_vertices.pushBack(hkVector4(65, 0, 0));
  g.m_vertices.pushBack(hkVector4(50, 1, 0));
  g.m_triangles.expandOne().set(6, 7, 8, 0);
  f.build(g);
  EXPECT_EQ(f.mesh->m_chunks.getSize(), 2);
  const hkGeometry& big = f.builder.m_bigTriangleGeometry;
  ASSERT_EQ(big.m_triangles.getSize(), 1);
  EXPECT_TRUE(big.m_vertices[big.m_triangles[0].m_a].equals4(g.m_vertices[6]));
  EXPECT_TRUE(big.m_vertices[big.m_triangles[0].m_c].equals4(g.m_vertices[8]));
}

TEST(ChunkConstruction, OneSidedSplitSendsAllTrianglesToBigTriangles) {
  // Too many vertices for one chunk, but an unused vertex far off puts the split plane beyond
  // every triangle.
  ChunkFixture f;
  hkGeometry g;
  for (int i = 0; i < 100; ++i) addCornerTriangle(g, hkVector4(0.01f * i, 0, 0), 3);
  g.m_vertices.pushBack(hkVector4(60, 0, 0));
  f.build(g);
  EXPECT_EQ(f.mesh->m_chunks.getSize(), 0);
  const hkGeometry& big = f.builder.m_bigTriangleGeometry;
  ASSERT_EQ(big.m_triangles.getSize(), 100);
  // The half's vertices follow in order of first use; the unused vertex is gone.
  EXPECT_EQ(big.m_vertices.getSize(), 300);
  EXPECT_EQ(big.m_triangles[99].m_a, 297);
  EXPECT_EQ(big.m_triangles[99].m_material, 3);
}

TEST(ChunkConstruction, UnusedVerticesAreQuantisedAtTheTopLevelOnly) {
  ChunkFixture f;
  hkGeometry g;
  addCornerTriangle(g, hkVector4(0, 0, 0));
  g.m_vertices.pushBack(hkVector4(5, 5, 5));
  f.build(g);
  ASSERT_EQ(f.mesh->m_chunks.getSize(), 1);
  EXPECT_EQ(f.mesh->m_chunks[0].getNumVertices(), 4);
  EXPECT_EQ(f.mesh->m_chunks[0].m_vertices[9], 5000);
}

TEST(ChunkConstruction, StripsThenListWithPerTriangleMaterials) {
  // A quad that strips (triangles 0 and 1, one material) and a lone triangle for the list part.
  hkGeometry g = makeGeometry({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(1, 1, 0),
                               hkVector4(5, 0, 0), hkVector4(6, 0, 0), hkVector4(5, 1, 0)},
                              {{0, 1, 2, 4}, {2, 1, 3, 4}, {4, 5, 6, 6}});
  const Mesh::MaterialType types[] = {Mesh::MATERIAL_ONE_BYTE_PER_TRIANGLE,
                                      Mesh::MATERIAL_TWO_BYTES_PER_TRIANGLE,
                                      Mesh::MATERIAL_FOUR_BYTES_PER_TRIANGLE};
  for (Mesh::MaterialType type : types) {
    ChunkFixture f(type);
    f.build(g);  // a first chunk, so the second starts after its entries
    f.build(g);
    ASSERT_EQ(f.mesh->m_chunks.getSize(), 2);
    const Mesh::Chunk& c = f.mesh->m_chunks[1];
    ASSERT_EQ(c.m_stripLengths.getSize(), 1);
    EXPECT_EQ(c.m_stripLengths[0], 4);
    ASSERT_EQ(c.m_indices.getSize(), 7);
    EXPECT_EQ(c.m_indices.getCapacity(), 7);
    EXPECT_EQ(c.m_materialInfo, 7u);
    std::vector<hkUint32> entries;
    for (int i = 7; i < 14; ++i) {
      if (type == Mesh::MATERIAL_ONE_BYTE_PER_TRIANGLE) entries.push_back(f.mesh->m_materials8[i]);
      if (type == Mesh::MATERIAL_TWO_BYTES_PER_TRIANGLE) entries.push_back(f.mesh->m_materials16[i]);
      if (type == Mesh::MATERIAL_FOUR_BYTES_PER_TRIANGLE) entries.push_back(f.mesh->m_materials[i]);
    }
    const hkUint32 none = type == Mesh::MATERIAL_ONE_BYTE_PER_TRIANGLE    ? 0xFFu
                          : type == Mesh::MATERIAL_TWO_BYTES_PER_TRIANGLE ? 0xFFFFu
                                                                          : 0xFFFFFFFFu;
    EXPECT_EQ(entries, (std::vector<hkUint32>{4, 4, none, none, 6, none, none})) << int(type);
    EXPECT_EQ(
        f.mesh->m_materials8.getSize() + f.mesh->m_materials16.getSize() + f.mesh->m_materials.getSize(), 14);
  }
  // One material per chunk: the first emitted triangle's, nothing per triangle.
  ChunkFixture f;
  for (hkGeometry::Triangle& t : g.m_triangles) t.m_material = 9;
  f.build(g);
  ASSERT_EQ(f.mesh->m_chunks.getSize(), 1);
  EXPECT_EQ(f.mesh->m_chunks[0].m_materialInfo, 9u);
  EXPECT_TRUE(f.mesh->m_materials8.isEmpty());
}

}  // namespace
