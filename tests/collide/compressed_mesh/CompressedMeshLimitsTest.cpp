/*
 * Checks that hkpCompressedMeshShape::checkLimits reports each size limit once it is exceeded, and
 * that the key walk stops at the last key it can encode. Each case builds a shape with makeShape,
 * grows one array just to and just past its bound, then compares the reported limit and the keys
 * returned by allKeys.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MeshFixtures.h"

using namespace cms_test;

namespace {

// Big triangle i lies at height i, so none is degenerate.
void fillBigTriangles(hkpCompressedMeshShape& shape, int count) {
  shape.m_bigVertices.pushBack(hkVector4(0, 0, 0));
  shape.m_bigVertices.pushBack(hkVector4(100, 0, 0));
  shape.m_bigVertices.pushBack(hkVector4(0, 100, 0));
  hkpCompressedMeshShape::BigTriangle t;
  t.m_a = 0;
  t.m_b = 1;
  t.m_c = 2;
  // Fills the array with count copies of t, so every big triangle uses vertices 0, 1 and 2.
  shape.m_bigTriangles.setSize(count, t);
}

TEST(CompressedMeshLimits, TooManyBigTrianglesIsReportedAndIterationEnds) {
  // 1 << 17 = 131072 big triangles are accepted and one more is reported; either way the walk
  // yields 131072 keys ending at 0x1FFFF, so the extra triangle gets no key.
  struct Case {
    int count;
    hkpCompressedMeshShape::LimitsResult result;
    size_t keys;
  } cases[] = {{1 << 17, hkpCompressedMeshShape::LIMITS_OK, 1u << 17},
               {(1 << 17) + 1, hkpCompressedMeshShape::LIMIT_BIG_TRIANGLES, 1u << 17}};
  for (const Case& c : cases) {
    hkpCompressedMeshShape* shape = makeShape();
    fillBigTriangles(*shape, c.count);
    EXPECT_EQ(shape->checkLimits(), c.result) << c.count;
    // The cap of 1 << 18 ends the loop even if the key sequence never reaches
    // HK_INVALID_SHAPE_KEY.
    const std::vector<hkpShapeKey> keys = allKeys(*shape, 1u << 18);
    EXPECT_EQ(keys.size(), c.keys) << c.count;
    EXPECT_EQ(keys.back(), 0x1FFFFu);
    shape->removeReference();
  }
}

TEST(CompressedMeshLimits, TooManyChunksIsReportedAndNoKeyReachesTheConvexSection) {
  struct Case {
    int count;
    hkpCompressedMeshShape::LimitsResult result;
  } cases[] = {{16382, hkpCompressedMeshShape::LIMITS_OK}, {16383, hkpCompressedMeshShape::LIMIT_CHUNKS}};
  for (const Case& c : cases) {
    hkpCompressedMeshShape* shape = makeShape();
    addChunk(*shape, {0, 0, 0}, gridVertices(), {}, {0, 1, 2});
    // Every copy of chunk 0 holds one triangle (indices 0, 1, 2, no strips), so each chunk gives
    // exactly one key.
    shape->m_chunks.setSize(c.count, shape->m_chunks[0]);
    EXPECT_EQ(shape->getMaxChunks(), 16382);
    EXPECT_EQ(shape->checkLimits(), c.result) << c.count;
    const std::vector<hkpShapeKey> keys = allKeys(*shape, 1u << 16);
    // With 16383 chunks, the walk still stops after chunk 16381, whose key is chunkKey(16381, 0,
    // 0).
    EXPECT_EQ(keys.size(), 16382u) << c.count;
    EXPECT_EQ(keys.back(), chunkKey(16381, 0, 0));
    shape->removeReference();
  }
}

TEST(CompressedMeshLimits, OtherLimits) {
  hkpCompressedMeshShape* shape = makeShape();
  // 65536 big vertices are the most accepted; 65537 is reported.
  shape->m_bigVertices.setSize(65536);
  EXPECT_EQ(shape->checkLimits(), hkpCompressedMeshShape::LIMITS_OK);
  shape->m_bigVertices.setSize(65537);
  EXPECT_EQ(shape->checkLimits(), hkpCompressedMeshShape::LIMIT_BIG_VERTICES);
  shape->m_bigVertices.clear();

  hkpCompressedMeshShape::Chunk& c = addChunk(*shape, {0, 0, 0}, gridVertices(), {}, {});
  // (1 << 17) + 3 = 131075 indices is more than a 17-bit position can address.
  c.m_indices.setSize((1 << 17) + 3);
  EXPECT_EQ(shape->checkLimits(), hkpCompressedMeshShape::LIMIT_CHUNK_INDICES);
  EXPECT_STREQ(hkpCompressedMeshShape::describeLimit(shape->checkLimits()), "too many indices in a chunk");
  // Index entries are all 0: every triangle is degenerate, and positions past the key range are
  // never handed out.
  EXPECT_EQ(shape->getFirstKey(), HK_INVALID_SHAPE_KEY);
  shape->removeReference();

  // Only the bits-per-index value differs from makeShape's 17; 31 is reported, and no key is
  // handed out.
  hkpCompressedMeshShape* odd = new hkpCompressedMeshShape(31, 0.05f);
  EXPECT_EQ(odd->checkLimits(), hkpCompressedMeshShape::LIMIT_BITS_PER_INDEX);
  EXPECT_EQ(odd->getFirstKey(), HK_INVALID_SHAPE_KEY);
  odd->removeReference();
}

}  // namespace
