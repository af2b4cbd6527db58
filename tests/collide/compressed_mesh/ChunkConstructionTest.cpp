#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <algorithm>
#include <vector>

#include "BuilderTestSupport.h"
#include "GeneratedMeshes.h"
#include "collide/compressed_mesh/ChunkConstruction.h"

using namespace builder_test;

namespace {

typedef hkpCompressedMeshShape Mesh;

// Chunk construction as the builder runs it (error 0.001, straddle ratio 0.4).
ChunkConstruction::Result build(const hkGeometry& g,
                                Mesh::MaterialType type = Mesh::MATERIAL_SINGLE_VALUE_PER_CHUNK) {
  return ChunkConstruction(0.001f, 0.4f, type).buildChunksRecursive(g);
}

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
    const ChunkConstruction::Result r = build(pointRow(c.vertices, c.extent));
    ASSERT_EQ(int(r.m_chunks.size()), c.chunks) << c.vertices << " vertices, extent " << c.extent;
    if (c.chunks == 0) continue;
    const Mesh::Chunk& chunk = r.m_chunks[0];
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
  ChunkConstruction::quantizeChunkVertices(0.001f, hkVector4(0, 0, 0, 0), g, out);
  ASSERT_EQ(out.getSize(), 15);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(out[3 * i], expected[i]) << xs[i];
    EXPECT_EQ(out[3 * i + 2], 0);
  }
  // Offset taken from a fitting geometry's box: its minimum corner quantises to 0, its extent to
  // at most 65534.
  hkGeometry row = pointRow(200, 65.533f);
  for (hkVector4& v : row.m_vertices) v.y = -v.x;
  const ChunkConstruction::Result r = build(row);
  ASSERT_EQ(r.m_chunks.size(), 1u);
  const Mesh::Chunk& chunk = r.m_chunks[0];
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

std::vector<hkVector4> chunkOffsets(const ChunkConstruction::Result& r) {
  std::vector<hkVector4> out;
  for (const Mesh::Chunk& c : r.m_chunks) out.push_back(c.m_offset);
  return out;
}

template <typename T>
bool sameArray(const hkArray<T>& a, const hkArray<T>& b) {
  return a.getSize() == b.getSize() && std::equal(a.begin(), a.end(), b.begin());
}

// Equal offsets, vertices, strips and indices, and the material information when asked.
bool sameChunk(const Mesh::Chunk& a, const Mesh::Chunk& b, bool withMaterial = true) {
  return a.m_offset.equals4(b.m_offset) && sameArray(a.m_vertices, b.m_vertices) &&
         sameArray(a.m_stripLengths, b.m_stripLengths) && sameArray(a.m_indices, b.m_indices) &&
         (!withMaterial || a.m_materialInfo == b.m_materialInfo);
}

bool sameGeometry(const hkGeometry& a, const hkGeometry& b) {
  if (a.m_vertices.getSize() != b.m_vertices.getSize() || a.m_triangles.getSize() != b.m_triangles.getSize())
    return false;
  for (int i = 0; i < a.m_vertices.getSize(); ++i)
    if (!a.m_vertices[i].equals4(b.m_vertices[i])) return false;
  for (int i = 0; i < a.m_triangles.getSize(); ++i) {
    const hkGeometry::Triangle &s = a.m_triangles[i], &t = b.m_triangles[i];
    if (s.m_a != t.m_a || s.m_b != t.m_b || s.m_c != t.m_c || s.m_material != t.m_material) return false;
  }
  return true;
}

bool sameUnplaced(const std::vector<ChunkConstruction::Unplaced>& a,
                  const std::vector<ChunkConstruction::Unplaced>& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (bool(a[i].m_half) != bool(b[i].m_half)) return false;
    if (a[i].m_half) {
      if (!sameGeometry(*a[i].m_half, *b[i].m_half)) return false;
      continue;
    }
    for (int k = 0; k < 3; ++k)
      if (!a[i].m_corners[k].equals4(b[i].m_corners[k])) return false;
    if (a[i].m_material != b[i].m_material) return false;
  }
  return true;
}

TEST(ChunkConstruction, EqualExtentsSplitXBeforeYBeforeZAndLowerHalvesFirst) {
  // Three triangles in three corners of a cube whose extents are equal: x is split first, then
  // the lower half, with equal y and z extents, on y.
  hkGeometry g;
  addCornerTriangle(g, hkVector4(100, 0, 0));
  addCornerTriangle(g, hkVector4(0, 100, 0));
  addCornerTriangle(g, hkVector4(0, 0, 100));
  const ChunkConstruction::Result r = build(g);
  const std::vector<hkVector4> offsets = chunkOffsets(r);
  ASSERT_EQ(offsets.size(), 3u);
  EXPECT_TRUE(offsets[0].equals3(hkVector4(0, 0, 100)));
  EXPECT_TRUE(offsets[1].equals3(hkVector4(0, 100, 0)));
  EXPECT_TRUE(offsets[2].equals3(hkVector4(100, 0, 0)));
  // Each chunk holds its own vertices, numbered from 0.
  for (const Mesh::Chunk& c : r.m_chunks) {
    EXPECT_EQ(c.getNumVertices(), 3);
    EXPECT_EQ(c.m_indices.getSize(), 3);
    EXPECT_EQ(c.m_indices[0], 0);
    EXPECT_EQ(c.m_indices[1], 1);
    EXPECT_EQ(c.m_indices[2], 2);
  }
  EXPECT_TRUE(r.m_unplaced.empty());
}

TEST(ChunkConstruction, TwoTrianglesFarApartAlongXBecomeTwoChunksInOrder) {
  hkGeometry g;
  addCornerTriangle(g, hkVector4(100, 0, 0), 7);
  addCornerTriangle(g, hkVector4(0, 0, 0), 7);
  const ChunkConstruction::Result r = build(g);
  ASSERT_EQ(r.m_chunks.size(), 2u);
  EXPECT_EQ(r.m_chunks[0].m_offset.x, 0.0f);
  EXPECT_EQ(r.m_chunks[1].m_offset.x, 100.0f);
  EXPECT_EQ(r.m_chunks[0].m_materialInfo, 7u);
}

TEST(ChunkConstruction, MixedMaterialsAreSplitOrSentToBigTriangles) {
  {
    // Two materials side by side: split until each chunk has one.
    hkGeometry g;
    addCornerTriangle(g, hkVector4(0, 0, 0), 1);
    addCornerTriangle(g, hkVector4(3, 0, 0), 2);
    const ChunkConstruction::Result r = build(g);
    ASSERT_EQ(r.m_chunks.size(), 2u);
    EXPECT_EQ(r.m_chunks[0].m_materialInfo, 1u);
    EXPECT_EQ(r.m_chunks[1].m_materialInfo, 2u);
  }
  {
    // Two materials on one spot: the split leaves one half empty, so both go to the big triangles.
    hkGeometry g;
    addCornerTriangle(g, hkVector4(0, 0, 0), 1);
    addCornerTriangle(g, hkVector4(0, 0, 0), 2);
    const ChunkConstruction::Result r = build(g);
    EXPECT_TRUE(r.m_chunks.empty());
    ASSERT_EQ(r.m_unplaced.size(), 1u);
    ASSERT_TRUE(r.m_unplaced[0].m_half);
    const hkGeometry& big = *r.m_unplaced[0].m_half;
    ASSERT_EQ(big.m_triangles.getSize(), 2);
    EXPECT_EQ(big.m_triangles[0].m_material, 1);
    EXPECT_EQ(big.m_triangles[1].m_material, 2);
    EXPECT_EQ(big.m_vertices.getSize(), 6);
  }
  {
    // Under a per-triangle material type mixed materials share a chunk.
    hkGeometry g;
    addCornerTriangle(g, hkVector4(0, 0, 0), 1);
    addCornerTriangle(g, hkVector4(3, 0, 0), 2);
    EXPECT_EQ(build(g, Mesh::MATERIAL_ONE_BYTE_PER_TRIANGLE).m_chunks.size(), 1u);
  }
}

struct StraddleCase {
  float lo, hi, plane;
  int side;
};

TEST(ChunkConstruction, StraddlersStayWholeUpToTheRatioWidth) {
  // error * 65535 * 0.4 = 26.214
  const StraddleCase cases[] = {
      {0, 26.2f, 10, ChunkConstruction::SIDE_UPPER},  // centre 13.1 above the plane
      {0, 26.2f, 20, ChunkConstruction::SIDE_LOWER},  // centre below
      {0, 26.3f, 10, ChunkConstruction::SIDE_BIG},
      {-20, 6.3f, 0, ChunkConstruction::SIDE_BIG},
      {0, 4, 4, ChunkConstruction::SIDE_LOWER},    // touches the plane from below
      {4, 104, 4, ChunkConstruction::SIDE_UPPER},  // touches from above, however wide
      {0, 100, 100, ChunkConstruction::SIDE_LOWER},
      {0, 2, 1, ChunkConstruction::SIDE_UPPER},  // centre on the plane
  };
  const ChunkConstruction chunks(0.001f, 0.4f, Mesh::MATERIAL_SINGLE_VALUE_PER_CHUNK);
  for (const StraddleCase& c : cases) {
    for (int axis = 0; axis < 3; ++axis) {
      hkVector4 a(5, 5, 5), b(5, 5, 5), mid(5, 5, 5);
      a(axis) = c.lo;
      b(axis) = c.hi;
      mid(axis) = (c.lo + c.hi) / 2;
      EXPECT_EQ(chunks.classifyTriangleAtPlane(mid, b, a, c.plane, axis), c.side)
          << c.lo << ".." << c.hi << " at " << c.plane << " axis " << axis;
    }
  }
}

TEST(ChunkConstruction, WideStraddlerBecomesBigWhileTheRestIsChunked) {
  hkGeometry g;
  addCornerTriangle(g, hkVector4(0, 0, 0));
  addCornerTriangle(g, hkVector4(99, 0, 0));
  // Spans 30 units across the midpoint plane x = 50.
  g.m_vertices.pushBack(hkVector4(35, 0, 0));
  g.m_vertices.pushBack(hkVector4(65, 0, 0));
  g.m_vertices.pushBack(hkVector4(50, 1, 0));
  g.m_triangles.expandOne().set(6, 7, 8, 0);
  const ChunkConstruction::Result r = build(g);
  EXPECT_EQ(r.m_chunks.size(), 2u);
  ASSERT_EQ(r.m_unplaced.size(), 1u);
  const ChunkConstruction::Unplaced& big = r.m_unplaced[0];
  EXPECT_FALSE(big.m_half);
  EXPECT_TRUE(big.m_corners[0].equals4(g.m_vertices[6]));
  EXPECT_TRUE(big.m_corners[1].equals4(g.m_vertices[7]));
  EXPECT_TRUE(big.m_corners[2].equals4(g.m_vertices[8]));
}

TEST(ChunkConstruction, OneSidedSplitSendsAllTrianglesToBigTriangles) {
  // Too many vertices for one chunk, but an unused vertex far off puts the split plane beyond
  // every triangle.
  hkGeometry g;
  for (int i = 0; i < 100; ++i) addCornerTriangle(g, hkVector4(0.01f * i, 0, 0), 3);
  g.m_vertices.pushBack(hkVector4(60, 0, 0));
  const ChunkConstruction::Result r = build(g);
  EXPECT_TRUE(r.m_chunks.empty());
  ASSERT_EQ(r.m_unplaced.size(), 1u);
  ASSERT_TRUE(r.m_unplaced[0].m_half);
  const hkGeometry& big = *r.m_unplaced[0].m_half;
  ASSERT_EQ(big.m_triangles.getSize(), 100);
  // The half's vertices follow in order of first use; the unused vertex is gone.
  EXPECT_EQ(big.m_vertices.getSize(), 300);
  EXPECT_EQ(big.m_triangles[99].m_a, 297);
  EXPECT_EQ(big.m_triangles[99].m_material, 3);
}

TEST(ChunkConstruction, UnusedVerticesAreQuantisedAtTheTopLevelOnly) {
  hkGeometry g;
  addCornerTriangle(g, hkVector4(0, 0, 0));
  g.m_vertices.pushBack(hkVector4(5, 5, 5));
  const ChunkConstruction::Result r = build(g);
  ASSERT_EQ(r.m_chunks.size(), 1u);
  EXPECT_EQ(r.m_chunks[0].getNumVertices(), 4);
  EXPECT_EQ(r.m_chunks[0].m_vertices[9], 5000);
}

// The entries [first, first + count) of the per-triangle table of the given type, widened.
template <typename Tables>
std::vector<hkUint32> materialEntries(const Tables& t, Mesh::MaterialType type, int first, int count) {
  std::vector<hkUint32> entries;
  for (int i = first; i < first + count; ++i) {
    if (type == Mesh::MATERIAL_ONE_BYTE_PER_TRIANGLE) entries.push_back(t.m_materials8[i]);
    if (type == Mesh::MATERIAL_TWO_BYTES_PER_TRIANGLE) entries.push_back(t.m_materials16[i]);
    if (type == Mesh::MATERIAL_FOUR_BYTES_PER_TRIANGLE) entries.push_back(t.m_materials[i]);
  }
  return entries;
}

template <typename Tables>
int materialEntryCount(const Tables& t) {
  return t.m_materials8.getSize() + t.m_materials16.getSize() + t.m_materials.getSize();
}

const Mesh::MaterialType kPerTriangleTypes[] = {Mesh::MATERIAL_ONE_BYTE_PER_TRIANGLE,
                                                Mesh::MATERIAL_TWO_BYTES_PER_TRIANGLE,
                                                Mesh::MATERIAL_FOUR_BYTES_PER_TRIANGLE};

hkUint32 noMaterial(Mesh::MaterialType type) {
  return type == Mesh::MATERIAL_ONE_BYTE_PER_TRIANGLE    ? 0xFFu
         : type == Mesh::MATERIAL_TWO_BYTES_PER_TRIANGLE ? 0xFFFFu
                                                         : 0xFFFFFFFFu;
}

// A quad that strips (triangles 0 and 1, one material) and a lone triangle for the list part, and
// the same again 100 units along x, so a split makes two chunks of seven indices each.
hkGeometry stripAndListTwice() {
  hkGeometry g = makeGeometry({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(1, 1, 0),
                               hkVector4(5, 0, 0), hkVector4(6, 0, 0), hkVector4(5, 1, 0)},
                              {{0, 1, 2, 4}, {2, 1, 3, 4}, {4, 5, 6, 6}});
  hkGeometry moved = g;
  for (hkVector4& v : moved.m_vertices) v.x += 100;
  ChunkConstruction::appendGeometry(g, moved);
  return g;
}

TEST(ChunkConstruction, StripsThenListWithPerTriangleMaterials) {
  const hkGeometry g = stripAndListTwice();
  for (Mesh::MaterialType type : kPerTriangleTypes) {
    const ChunkConstruction::Result r = build(g, type);
    ASSERT_EQ(r.m_chunks.size(), 2u);
    EXPECT_EQ(r.m_chunks[0].m_materialInfo, 0u);
    // The second chunk's entries follow the first's.
    const Mesh::Chunk& c = r.m_chunks[1];
    ASSERT_EQ(c.m_stripLengths.getSize(), 1);
    EXPECT_EQ(c.m_stripLengths[0], 4);
    ASSERT_EQ(c.m_indices.getSize(), 7);
    EXPECT_EQ(c.m_indices.getCapacity(), 7);
    EXPECT_EQ(c.m_materialInfo, 7u);
    const hkUint32 none = noMaterial(type);
    EXPECT_EQ(materialEntries(r, type, 7, 7), (std::vector<hkUint32>{4, 4, none, none, 6, none, none}))
        << int(type);
    EXPECT_EQ(materialEntryCount(r), 14);
  }
  // One material per chunk: the first emitted triangle's, nothing per triangle.
  hkGeometry same = g;
  for (hkGeometry::Triangle& t : same.m_triangles) t.m_material = 9;
  const ChunkConstruction::Result r = build(same);
  ASSERT_EQ(r.m_chunks.size(), 2u);
  for (const Mesh::Chunk& c : r.m_chunks) EXPECT_EQ(c.m_materialInfo, 9u);
  EXPECT_EQ(materialEntryCount(r), 0);
}

// The builder puts a later geometry's chunks and per-triangle entries after those already in the
// mesh.
TEST(ChunkConstruction, LaterGeometriesNumberTheirMaterialsAfterTheMesh) {
  const hkGeometry g = stripAndListTwice();
  for (Mesh::MaterialType type : kPerTriangleTypes) {
    hkpCompressedMeshShapeBuilder builder;
    const KitRef<Mesh> mesh = builder.startCompressedMesh(0.001f, type, 17);
    for (int i = 0; i < 2; ++i) {
      const int subpart = builder.openSubpart(mesh.get());
      builder.addSubpartGeometry(g, hkTransform::getIdentity(), mesh.get());
      builder.closeSubpart(mesh.get());
      builder.placeSubpartInstance(subpart, hkTransform::getIdentity(), mesh.get(), nullptr);
    }
    ASSERT_EQ(mesh->m_chunks.getSize(), 4);
    const hkUint32 none = noMaterial(type);
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(mesh->m_chunks[i].m_materialInfo, hkUint32(7 * i)) << int(type);
      EXPECT_EQ(materialEntries(*mesh, type, 7 * i, 7),
                (std::vector<hkUint32>{4, 4, none, none, 6, none, none}))
          << int(type) << ", chunk " << i;
    }
    EXPECT_EQ(materialEntryCount(*mesh), 28);
  }
}

// Large pieces are split in halves walked apart, in parallel when every chunk keeps one material
// and in order when the chunks number per-triangle entries: both walks give the chunks of the
// sequential walk, and the per-triangle entries follow them without gaps.
TEST(ChunkConstruction, LargeGeometryChunksInWalkOrderWithAnyMaterialType) {
  hkGeometry g;
  generated_meshes::bumpyGrid(g, 150, 150, 0.5f);  // 45000 triangles of one material
  generated_meshes::randomSoup(g, 3000, 3, 40);    // and some wide ones to straddle the planes
  for (hkGeometry::Triangle& t : g.m_triangles) t.m_material = 5;
  const ChunkConstruction::Result single = build(g);
  ASSERT_GT(single.m_chunks.size(), 100u);
  ASSERT_FALSE(single.m_unplaced.empty());
  // Walked on one thread, the chunks come out the same.
  {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, 1);
    const ChunkConstruction::Result one = build(g);
    ASSERT_EQ(one.m_chunks.size(), single.m_chunks.size());
    for (size_t i = 0; i < one.m_chunks.size(); ++i)
      EXPECT_TRUE(sameChunk(one.m_chunks[i], single.m_chunks[i])) << i;
    EXPECT_TRUE(sameUnplaced(one.m_unplaced, single.m_unplaced));
  }
  for (Mesh::MaterialType type : kPerTriangleTypes) {
    const ChunkConstruction::Result r = build(g, type);
    ASSERT_EQ(r.m_chunks.size(), single.m_chunks.size()) << int(type);
    int entries = 0;
    for (size_t i = 0; i < r.m_chunks.size(); ++i) {
      const Mesh::Chunk& c = r.m_chunks[i];
      EXPECT_EQ(c.m_materialInfo, hkUint32(entries)) << int(type) << ", chunk " << i;
      entries += c.m_indices.getSize();
      EXPECT_TRUE(sameChunk(c, single.m_chunks[i], false)) << int(type) << ", chunk " << i;
    }
    EXPECT_EQ(materialEntryCount(r), entries) << int(type);
    EXPECT_TRUE(sameUnplaced(r.m_unplaced, single.m_unplaced)) << int(type);
  }
}

}  // namespace
