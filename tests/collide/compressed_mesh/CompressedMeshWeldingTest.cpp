/*
 * Checks how hkpCompressedMeshShape stores and hands out welding codes. initWeldingInfo sizes each
 * chunk's welding array to its index count and sets the welding type. setWeldingInfo writes the
 * entry of one key. getChildShape copies the stored code and the type into the triangle it
 * returns.
 */
#include <gtest/gtest.h>

#include <vector>

#include "MeshFixtures.h"
#include "kit/hkpTriangleShape.h"

using namespace cms_test;

namespace {

TEST(CompressedMeshWelding, InitSizesChunkStorageAndKeepsExistingEntries) {
  hkpCompressedMeshShape* shape = makeShape();
  hkpCompressedMeshShape::Chunk& c =
      addChunk(*shape, {0, 0, 0}, gridVertices(), {5}, {0, 1, 2, 3, 4, 0, 1, 3});
  c.m_weldingInfo.pushBack(0x1111);
  c.m_weldingInfo.pushBack(0x2222);
  // A capacity of 3 makes the growth rule visible: max(8, 2 * 3) = 8.
  c.m_weldingInfo.reserveExactly(3);
  shape->initWeldingInfo(hkpWeldingUtility::WELDING_TYPE_TWO_SIDED);
  const hkArray<hkUint16>& w = shape->m_chunks[0].m_weldingInfo;
  // Entries that no triangle owns take the fixed value 0.
  EXPECT_EQ(std::vector<hkUint16>(w.begin(), w.end()),
            (std::vector<hkUint16>{0x1111, 0x2222, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(w.getCapacity(), 8);  // larger of the size and twice the old capacity
  EXPECT_EQ(shape->m_weldingType, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED);
  shape->removeReference();
}

TEST(CompressedMeshWelding, SetWritesTheKeysEntryOnly) {
  hkpCompressedMeshShape* shape = makeShape();
  addBigTriangle(*shape, {0, 0, 0}, {100, 0, 0}, {0, 100, 0});
  addChunk(*shape, {0, 0, 0}, gridVertices(), {5}, {0, 1, 2, 3, 4, 0, 1, 3});
  shape->initWeldingInfo(hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
  hkUint16 code = 1;
  // Keys come big triangle first, then chunk positions 0, 1, 2 and 5, so they get codes 1 to 5.
  // This is why entries 3, 4, 6 and 7 stay 0.
  for (hkpShapeKey k : allKeys(*shape)) shape->setWeldingInfo(k, code++);
  EXPECT_EQ(shape->m_bigTriangles[0].m_weldingInfo, 1);
  const hkArray<hkUint16>& w = shape->m_chunks[0].m_weldingInfo;
  EXPECT_EQ(std::vector<hkUint16>(w.begin(), w.end()), (std::vector<hkUint16>{2, 3, 4, 0, 0, 5, 0, 0}));
  hkpShapeContainer::ShapeBuffer buffer;
  // Winding 1 at position 1 is the second strip triangle, whose entry holds 3.
  auto* t = static_cast<const hkpTriangleShape*>(shape->getChildShape(chunkKey(0, 1, 1), buffer));
  EXPECT_EQ(t->m_weldingInfo, 3);
  EXPECT_EQ(t->m_weldingType, hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE);
  shape->removeReference();
}

TEST(CompressedMeshWelding, TypeNoneLeavesStorageAndHidesChunkCodes) {
  hkpCompressedMeshShape* shape = makeShape();
  addBigTriangle(*shape, {0, 0, 0}, {100, 0, 0}, {0, 100, 0});
  shape->m_bigTriangles[0].m_weldingInfo = 0x1234;
  hkpCompressedMeshShape::Chunk& c = addChunk(*shape, {0, 0, 0}, gridVertices(), {}, {0, 1, 2});
  c.m_weldingInfo.pushBack(0x4321);
  c.m_weldingInfo.pushBack(0);
  // With type NONE the welding array keeps its 2 entries rather than being grown to the 3 indices.
  shape->initWeldingInfo(hkpWeldingUtility::WELDING_TYPE_NONE);
  EXPECT_EQ(shape->m_chunks[0].m_weldingInfo.getSize(), 2);
  hkpShapeContainer::ShapeBuffer buffer;
  auto* big = static_cast<const hkpTriangleShape*>(shape->getChildShape(0, buffer));
  EXPECT_EQ(big->m_weldingInfo, 0x1234);
  auto* small = static_cast<const hkpTriangleShape*>(shape->getChildShape(chunkKey(0, 0, 0), buffer));
  // The chunk triangle reports 0 even though its entry holds 0x4321, while the big triangle keeps
  // its own 0x1234.
  EXPECT_EQ(small->m_weldingInfo, 0);
  EXPECT_EQ(small->m_weldingType, hkpWeldingUtility::WELDING_TYPE_NONE);
  shape->removeReference();
}

}  // namespace
