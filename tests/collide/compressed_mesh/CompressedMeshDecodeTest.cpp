/*
 * Tests that build compressed mesh shapes by hand and decode them. The fixtures add big triangles
 * and quantised chunks directly, with optional transform indices, and the tests read triangles
 * back through getChildShape by key. Every lane of every decoded vertex is compared bit for bit.
 * Chunk and whole-shape boxes are checked with small worked coordinates. The tables give, for each
 * axis, a grid value and the bits it must dequantise to against kOffset.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MeshFixtures.h"
#include "kit/hkpTriangleShape.h"

using namespace cms_test;

namespace {

// Grid values whose dequantisation differs by one unit in the last place when the product
// error * q is rounded to float before the sum: only rounding once gives these bits.
const hkVector4 kOffset(1.1f, -3.7f, 12.345f, 0.0f);
struct Axis {
  hkUint16 q;
  hkUint32 expected;
};
const Axis kX[] = {{106, 0x3f9a5e35}, {157, 0x3fa0e561}, {175, 0x3fa33333},
                   {244, 0x3fac0831}, {259, 0x3fadf3b7}, {313, 0x3fb4dd2f}};
const Axis kY[] = {{97, 0xc066978d},  {166, 0xc0622d0f}, {268, 0xc05ba5e3},
                   {271, 0xc05b74bd}, {304, 0xc0595811}, {406, 0xc052d0e5}};
const Axis kZ[] = {{46, 0x41464189},  {355, 0x414b3333}, {388, 0x414bba5f},
                   {598, 0x414f1687}, {664, 0x415024dd}, {697, 0x4150ac09}};

// expectedVertex(i, j, k) and quantised(i, j, k) pick the same rows, so each describes the same
// point in its own form.
hkVector4 expectedVertex(int i, int j, int k, float w) {
  return hkVector4(fromBits(kX[i].expected), fromBits(kY[j].expected), fromBits(kZ[k].expected), w);
}
Q quantised(int i, int j, int k) {
  return Q{kX[i].q, kY[j].q, kZ[k].q};
}

struct Tri {
  hkVector4 a, b, c;
};

TEST(CompressedMeshDecode, TwoChunksAndBigTrianglesDecodeBitExactly) {
  hkpCompressedMeshShape* shape = makeShape(0.001f);
  // Big vertices carry the grid snap's w, 999.99994; the identity placement makes it 1.
  const float snapW = fromBits(0x4479FFFF);
  const hkVector4 b0(-120.5f, 3.25f, 70.001f, snapW), b1(80.125f, -7.5f, 70.002f, snapW),
      b2(0.0625f, 95.75f, -70.003f, snapW), b3(1000.0f, 1000.0f, 1000.0f, snapW);
  addBigTriangle(*shape, b0, b1, b2);
  // The second big triangle reuses b2 and b1 so that shared stored vertices are exercised.
  addBigTriangle(*shape, b2, b1, b3);

  // Chunk 0: one strip of four indices, two triangles.
  addChunk(*shape, kOffset, {quantised(0, 0, 0), quantised(1, 1, 1), quantised(2, 2, 2), quantised(3, 3, 3)},
           {4}, {0, 1, 2, 3});
  // Chunk 1: a list part of two triangles.
  addChunk(*shape, kOffset, {quantised(4, 4, 4), quantised(5, 5, 5), quantised(0, 1, 3), quantised(2, 0, 5)},
           {}, {0, 1, 2, 3, 1, 0});

  auto big = [&](hkVector4 v) { return hkVector4(v.x, v.y, v.z, 1.0f); };
  const std::vector<Tri> expected = {
      {big(b0), big(b1), big(b2)},
      {big(b2), big(b1), big(b3)},
      {expectedVertex(0, 0, 0, 1), expectedVertex(1, 1, 1, 1), expectedVertex(2, 2, 2, 1)},
      // Second strip triangle: wound the other way, first and third swapped.
      {expectedVertex(3, 3, 3, 1), expectedVertex(2, 2, 2, 1), expectedVertex(1, 1, 1, 1)},
      {expectedVertex(4, 4, 4, 1), expectedVertex(5, 5, 5, 1), expectedVertex(0, 1, 3, 1)},
      {expectedVertex(2, 0, 5, 1), expectedVertex(5, 5, 5, 1), expectedVertex(4, 4, 4, 1)},
  };

  const std::vector<hkpShapeKey> keys = allKeys(*shape);
  // Big triangles come first, then the chunk keys in chunk order. Strip triangles are at positions
  // 0 and 1, with the second carrying the winding bit, and list triangles start at every third
  // index, here positions 0 and 3.
  ASSERT_EQ(keys, (std::vector<hkpShapeKey>{0, 1, chunkKey(0, 0, 0), chunkKey(0, 1, 1), chunkKey(1, 0, 0),
                                            chunkKey(1, 0, 3)}));
  hkpShapeContainer::ShapeBuffer buffer;
  for (size_t i = 0; i < keys.size(); ++i) {
    auto* t = static_cast<const hkpTriangleShape*>(shape->getChildShape(keys[i], buffer));
    ASSERT_NE(t, nullptr);
    const hkVector4 got[3] = {t->m_vertexA, t->m_vertexB, t->m_vertexC};
    const hkVector4 want[3] = {expected[i].a, expected[i].b, expected[i].c};
    // All four lanes are compared, so a wrong w is caught as well as a wrong position.
    for (int v = 0; v < 3; ++v)
      for (int l = 0; l < 4; ++l)
        EXPECT_EQ(bits(got[v](l)), bits(want[v](l))) << "triangle " << i << " vertex " << v << " lane " << l;
  }
  shape->removeReference();
}

TEST(CompressedMeshDecode, BigTriangleWithoutPlacementKeepsStoredVector) {
  hkpCompressedMeshShape* shape = makeShape();
  const hkVector4 a(1, 2, 3, 7), b(4, 2, 3, 7), c(1, 9, 3, 7);
  // With NO_INDEX as the placement, the stored vectors come back as given, including w 7.
  addBigTriangle(*shape, a, b, c, hkpCompressedMeshShape::NO_INDEX);
  hkpShapeContainer::ShapeBuffer buffer;
  auto* t = static_cast<const hkpTriangleShape*>(shape->getChildShape(0, buffer));
  EXPECT_TRUE(t->m_vertexA.equals4(a));
  EXPECT_TRUE(t->m_vertexC.equals4(c));
  shape->removeReference();
}

TEST(CompressedMeshDecode, ChunkBoxIsTheBoxOfPlacedVertices) {
  hkpCompressedMeshShape* shape = makeShape(0.5f);
  hkQsTransform moved;
  moved.setIdentity();
  moved.m_translation.set(-1, 2, 0, 1);
  shape->m_transforms.pushBack(moved);
  // At error 0.5 from origin (1,1,1), grid points (0,4,2) and (6,0,8) decode to (1,3,2) and
  // (4,1,5). Transform 1 then shifts them by (-1,2,0), giving the box (0,3,2) to (3,5,5).
  addChunk(*shape, {1, 1, 1, 0}, {{0, 4, 2}, {6, 0, 8}}, {}, {}, 1);
  hkpCompressedMeshShape::Chunk instance;
  instance.m_reference = 0;
  instance.m_transformIndex = 0;
  shape->m_chunks.pushBack(instance);

  hkAabb box;
  shape->computeChunkAabb(shape->m_chunks[0], box);
  EXPECT_TRUE(box.m_min.equals4(hkVector4(0, 3, 2, 0)));
  EXPECT_TRUE(box.m_max.equals4(hkVector4(3, 5, 5, 0)));
  // Through transform 0 the same data keeps its unshifted box of (1,1,2) to (4,3,5).
  shape->computeChunkAabb(shape->m_chunks[1], box);
  EXPECT_TRUE(box.m_min.equals4(hkVector4(1, 1, 2, 0)));
  EXPECT_TRUE(box.m_max.equals4(hkVector4(4, 3, 5, 0)));

  hkpCompressedMeshShape::Chunk empty;
  // A default chunk has no vertices, so the box keeps its empty sentinel.
  shape->computeChunkAabb(empty, box);
  EXPECT_EQ(bits(box.m_min.w), 0x7F7FFFEEu);
  shape->removeReference();
}

TEST(CompressedMeshDecode, ShapeBoxUsesStoredBoundsAndTolerance) {
  hkpCompressedMeshShape* shape = makeShape();
  shape->m_bounds.m_min.set(-1, 0, 2, 0);
  shape->m_bounds.m_max.set(3, 4, 2, 1);
  hkAabb box;
  // The tolerance widens each side by 0.25.
  shape->getAabb(hkTransform::getIdentity(), 0.25f, box);
  EXPECT_TRUE(box.m_min.equals3(hkVector4(-1.25f, -0.25f, 1.75f)));
  EXPECT_TRUE(box.m_max.equals3(hkVector4(3.25f, 4.25f, 2.25f)));
  // The empty sentinels stay finite through the centre and half extents.
  shape->m_bounds.setEmpty();
  shape->getAabb(hkTransform::getIdentity(), 0.0f, box);
  EXPECT_TRUE(hkMath::isFinite(box.m_min.x));
  EXPECT_TRUE(box.isEmpty());
  shape->removeReference();
}

}  // namespace
