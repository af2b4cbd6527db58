// Many copies of one triangle, with shared or with own vertex lines: the build ends in time
// (the large counts live in bench/coincident) with the shape the steps imply.
#include <gtest/gtest.h>

#include "engine/CollisionDataBuilder.h"
#include "engine/NifCollisionUtility.h"

namespace {

using namespace Vennatrope;

// n copies of a triangle 0.715 units wide, as an OBJ of 50 NIF units gives it.
hkGeometry copies(int n, bool sharedVertices) {
  hkGeometry g;
  for (int k = 0; k < (sharedVertices ? 1 : n); ++k) {
    g.m_vertices.pushBack(hkVector4(0, 0, 0, 0));
    g.m_vertices.pushBack(hkVector4(0.715f, 0, 0, 0));
    g.m_vertices.pushBack(hkVector4(0, 0.715f, 0, 0));
  }
  for (int k = 0; k < n; ++k) {
    const int a = sharedVertices ? 0 : 3 * k;
    g.m_triangles.expandOne().set(a, a + 1, a + 2, 0);
  }
  return g;
}

// Shared lines make one chunk of three vertices whose triangles find no strip; own lines make a
// geometry that no plane splits, so every copy becomes a big triangle on three merged vertices.
// Every copy gets the welding of the first.
TEST(CoincidentTriangles, CopiesBuildOneChunkOrBigTrianglesWeldedAlike) {
  constexpr int kCopies = 3000;
  for (const bool shared : {true, false}) {
    SCOPED_TRACE(shared ? "shared vertex lines" : "own vertex lines");
    const BuiltCollision built = CollisionDataBuilder::build({copies(kCopies, shared)});
    ASSERT_EQ(built.limits, hkpCompressedMeshShape::LIMITS_OK);
    ASSERT_TRUE(built.code);
    const hkpCompressedMeshShape& shape = *built.shape;
    hkArray<hkUint16> infos;
    if (shared) {
      ASSERT_EQ(shape.m_chunks.getSize(), 1);
      ASSERT_EQ(shape.m_bigTriangles.getSize(), 0);
      const hkpCompressedMeshShape::Chunk& chunk = shape.m_chunks[0];
      EXPECT_EQ(chunk.m_vertices.getSize(), 9);
      EXPECT_EQ(chunk.m_stripLengths.getSize(), 0);
      EXPECT_EQ(chunk.m_indices.getSize(), 3 * kCopies);
      for (int p = 0; p < chunk.m_indices.getSize(); p += 3) infos.pushBack(chunk.m_weldingInfo[p]);
    } else {
      ASSERT_EQ(shape.m_chunks.getSize(), 0);
      ASSERT_EQ(shape.m_bigTriangles.getSize(), kCopies);
      EXPECT_EQ(shape.m_bigVertices.getSize(), 3);
      for (const auto& t : shape.m_bigTriangles) infos.pushBack(t.m_weldingInfo);
    }
    for (int k = 1; k < infos.getSize(); ++k) ASSERT_EQ(infos[k], infos[0]) << k;
  }
}

// One index past what a chunk can address: refused before any code is built.
TEST(CoincidentTriangles, TooManyCopiesInOneChunkAreRefused) {
  const int copiesOverLimit = (1 << CollisionDataBuilder::BITS_PER_INDEX) / 3 + 1;
  const BuiltCollision built = CollisionDataBuilder::build({copies(copiesOverLimit, true)});
  EXPECT_EQ(built.limits, hkpCompressedMeshShape::LIMIT_CHUNK_INDICES);
  EXPECT_FALSE(built.code);
}

}  // namespace
