#include <gtest/gtest.h>
#include <tbb/global_control.h>

#include <vector>

#include "MeshFixtures.h"
#include "kit/hkpTriangleShape.h"
#include "kit/hkpTriangleUtil.h"

using namespace cms_test;

namespace {

class CompressedMeshKeys : public ::testing::Test {
 protected:
  void TearDown() override { shape->removeReference(); }
  const hkpTriangleShape* decode(hkpShapeKey key) {
    return static_cast<const hkpTriangleShape*>(shape->getChildShape(key, buffer));
  }
  hkpCompressedMeshShape* shape = makeShape();
  hkpShapeContainer::ShapeBuffer buffer;
};

TEST_F(CompressedMeshKeys, EmptyShapeHasNoKeysAndSentinelBounds) {
  EXPECT_EQ(shape->getFirstKey(), HK_INVALID_SHAPE_KEY);
  EXPECT_EQ(shape->getNumChildShapes(), 0);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bits(shape->m_bounds.m_min(i)), 0x7F7FFFEEu);
    EXPECT_EQ(bits(shape->m_bounds.m_max(i)), 0xFF7FFFEEu);
  }
  EXPECT_EQ(shape->m_type, HK_SHAPE_COMPRESSED_MESH);
  EXPECT_EQ(shape->m_collectionType, hkpShapeCollection::COLLECTION_COMPRESSED_MESH);
  EXPECT_EQ(shape->m_wIndexMask, 0x3FFFF);
  EXPECT_EQ(shape->m_indexMask, 0x1FFFF);
}

TEST_F(CompressedMeshKeys, OnlyDegenerateBigTrianglesGiveNoKeys) {
  addBigTriangle(*shape, {0, 0, 0}, {1, 0, 0}, {2, 0, 0});
  addBigTriangle(*shape, {5, 5, 5}, {5, 5, 5}, {6, 7, 8});
  EXPECT_EQ(shape->getFirstKey(), HK_INVALID_SHAPE_KEY);
}

TEST_F(CompressedMeshKeys, IterationOrderOverBigTrianglesStripsAndLists) {
  addBigTriangle(*shape, {0, 0, 0}, {100, 0, 0}, {0, 100, 0});
  addBigTriangle(*shape, {0, 0, 0}, {100, 0, 0}, {200, 0, 0});  // degenerate: no key
  addBigTriangle(*shape, {0, 0, 1}, {100, 0, 1}, {0, 100, 1});
  // Strip 0-1-2-3-4 then list triangles (0,1,3) and (2,3,4).
  addChunk(*shape, {0, 0, 0}, gridVertices(), {5}, {0, 1, 2, 3, 4, 0, 1, 3, 2, 3, 4});
  addChunk(*shape, {0, 0, 5}, gridVertices(), {}, {1, 6, 7});
  addChunk(*shape, {0, 0, 9}, gridVertices(), {}, {});  // a chunk without triangles
  addChunk(*shape, {0, 0, 9}, gridVertices(), {3, 3}, {6, 9, 7, 7, 10, 11});
  const std::vector<hkpShapeKey> expected = {0,
                                             2,
                                             chunkKey(0, 0, 0),
                                             chunkKey(0, 1, 1),
                                             chunkKey(0, 0, 2),
                                             chunkKey(0, 0, 5),
                                             chunkKey(0, 0, 8),
                                             chunkKey(1, 0, 0),
                                             chunkKey(3, 0, 0),
                                             chunkKey(3, 0, 3)};
  EXPECT_EQ(allKeys(*shape), expected);
  EXPECT_EQ(chunkKey(0, 1, 1), 0x60001u);
  for (hkpShapeKey k : expected) EXPECT_NE(decode(k), nullptr) << std::hex << k;
}

TEST_F(CompressedMeshKeys, WindingBitSwapsFirstAndThirdVertex) {
  for (int c = 0; c < 4; ++c) addChunk(*shape, {0.5f, 0.25f, 2.0f, 0}, gridVertices(), {4}, {0, 1, 3, 7});
  const hkpShapeKey key = ((3u + 1u) << 18) | (1u << 17) | 1u;
  const hkpTriangleShape* t = decode(key);
  ASSERT_NE(t, nullptr);
  // indices[1] = 1 -> (1, 0), indices[2] = 3 -> (1, 1), indices[3] = 7 -> (2, 1), in metres.
  EXPECT_TRUE(t->m_vertexA.equals4(hkVector4(2.5f, 1.25f, 2.0f, 1.0f)));
  EXPECT_TRUE(t->m_vertexB.equals4(hkVector4(1.5f, 1.25f, 2.0f, 1.0f)));
  EXPECT_TRUE(t->m_vertexC.equals4(hkVector4(1.5f, 0.25f, 2.0f, 1.0f)));
  EXPECT_EQ(t->getType(), HK_SHAPE_TRIANGLE);
  EXPECT_EQ(bits(t->m_radius), 0x3D4CCCCDu);
  EXPECT_EQ(t->getReferenceCount(), 1);
  EXPECT_EQ(t->m_userData, 0u);
  EXPECT_FALSE(t->m_isExtruded);
}

TEST_F(CompressedMeshKeys, InstanceChunkUsesReferencedDataAndItsOwnTransform) {
  addChunk(*shape, {0, 0, 0}, gridVertices(), {}, {0, 1, 2});
  hkQsTransform moved;
  moved.setIdentity();
  moved.m_translation.set(10, 0, 0, 1);
  shape->m_transforms.pushBack(moved);
  hkpCompressedMeshShape::Chunk instance;
  instance.m_reference = 0;
  instance.m_transformIndex = 1;
  shape->m_chunks.pushBack(instance);

  EXPECT_EQ(allKeys(*shape), (std::vector<hkpShapeKey>{chunkKey(0, 0, 0), chunkKey(1, 0, 0)}));
  const hkpTriangleShape* t = decode(chunkKey(1, 0, 0));
  ASSERT_NE(t, nullptr);
  EXPECT_TRUE(t->m_vertexB.equals4(hkVector4(11, 0, 0, 1)));

  shape->initWeldingInfo(hkpWeldingUtility::WELDING_TYPE_TWO_SIDED);
  EXPECT_EQ(shape->m_chunks[1].m_weldingInfo.getSize(), 0);  // sized to its own empty indices
  shape->setWeldingInfo(chunkKey(1, 0, 0), 0x2A5);
  EXPECT_EQ(shape->m_chunks[0].m_weldingInfo[0], 0x2A5);
  EXPECT_EQ(decode(chunkKey(0, 0, 0))->m_weldingInfo, 0x2A5);
}

TEST_F(CompressedMeshKeys, DegenerateChunkTrianglesAreSkipped) {
  // (0,1,6): collinear on the x axis. (0,1,2) becomes flat only under the transform below.
  addChunk(*shape, {0, 0, 0}, gridVertices(), {}, {0, 1, 6, 0, 1, 3});
  hkQsTransform flatten;
  flatten.setIdentity();
  flatten.m_scale.set(1, 0, 1, 0);
  shape->m_transforms.pushBack(flatten);
  addChunk(*shape, {0, 0, 0}, gridVertices(), {}, {0, 1, 2}, 1);
  EXPECT_EQ(allKeys(*shape), (std::vector<hkpShapeKey>{chunkKey(0, 0, 3)}));

  shape->initWeldingInfo(hkpWeldingUtility::WELDING_TYPE_TWO_SIDED);
  for (hkpShapeKey k : allKeys(*shape)) shape->setWeldingInfo(k, 0x7FFF);
  const hkArray<hkUint16>& w = shape->m_chunks[0].m_weldingInfo;
  EXPECT_EQ(std::vector<hkUint16>(w.begin(), w.end()), (std::vector<hkUint16>{0, 0, 0, 0x7FFF, 0, 0}));
}

// A sliver whose degeneracy hangs on the corner order: taken as first, second, third it is
// degenerate, as third, second, first it is not. The iteration tests the decoded corners, so the
// sliver gets a key at the odd strip position (wound the other way) and none in the list part.
TEST_F(CompressedMeshKeys, DegeneracyIsTestedOnTheDecodedCornerOrder) {
  // Vertex 2 sits one grid unit off the line through vertices 0 and 1. The x values cross binades,
  // so the corner differences round: the squared cross product falls just under the tolerance
  // when formed at vertex 0 and stays just over it at vertices 1 and 2.
  addChunk(*shape, {0, 3, 5, 0},
           {{1260, 11828, 3434}, {868, 12080, 3625}, {477, 12332, 3816}, {1760, 11828, 3734}}, {4},
           {3, 0, 1, 2, 0, 1, 2});
  const hkpTriangleShape* t = decode(chunkKey(0, 1, 1));
  ASSERT_NE(t, nullptr);
  ASSERT_TRUE(isTriangleDegenerate(t->m_vertexC, t->m_vertexB, t->m_vertexA, hkDegenerateTriangleTolerance));
  ASSERT_FALSE(isTriangleDegenerate(t->m_vertexA, t->m_vertexB, t->m_vertexC, hkDegenerateTriangleTolerance));
  EXPECT_EQ(allKeys(*shape), (std::vector<hkpShapeKey>{chunkKey(0, 0, 0), chunkKey(0, 1, 1)}));
}

TEST_F(CompressedMeshKeys, StaleOrForeignKeysEndTheIteration) {
  addChunk(*shape, {0, 0, 0}, gridVertices(), {}, {0, 1, 2});
  struct Case {
    hkpShapeKey key;
    hkpShapeKey next;
  } cases[] = {
      {chunkKey(0, 0, 0), HK_INVALID_SHAPE_KEY},
      {chunkKey(7, 0, 0), HK_INVALID_SHAPE_KEY},  // chunk that does not exist
      {0xFFFC0000u, HK_INVALID_SHAPE_KEY},        // convex piece section without pieces
      {5, chunkKey(0, 0, 0)},                     // big triangle past the last one
  };
  for (const Case& c : cases) EXPECT_EQ(shape->getNextKey(c.key), c.next) << std::hex << c.key;
  EXPECT_EQ(decode(0xFFFC0000u), nullptr);
  EXPECT_EQ(decode(chunkKey(0, 0, 1)), nullptr);  // position 1 has no three indices
  EXPECT_EQ(shape->getCollisionFilterInfo(chunkKey(0, 0, 0)), 0u);
}

// collectKeys hands out the keys of the iteration, in its order, on one thread and on several:
// big triangles (flat ones and ones naming no vertex skipped), many blocks of chunks (empty ones,
// flat triangles, instances, broken references) and convex pieces, also where the key layout
// leaves big triangles, chunk positions or chunks out.
TEST(CompressedMeshCollectKeys, SameKeysAsTheIteration) {
  for (const int bitsPerIndex : {17, 2, 27}) {
    hkpCompressedMeshShape* shape = new hkpCompressedMeshShape(bitsPerIndex, hkDefaultConvexRadius);
    shape->m_error = 0.001f;
    hkQsTransform identity, flatten;
    identity.setIdentity();
    flatten.setIdentity();
    flatten.m_scale.set(1, 0, 1, 0);
    shape->m_transforms.pushBack(identity);
    shape->m_transforms.pushBack(flatten);
    for (int i = 0; i < 7; ++i) {
      const float z = float(i);
      addBigTriangle(*shape, {0, 0, z}, {100, 0, z},
                     i % 3 == 1 ? hkVector4(200, 0, z) : hkVector4(0, 100, z));
    }
    shape->m_bigTriangles[4].m_c = 999;  // names no vertex
    for (int c = 0; c < 300; ++c) {
      const float x = float(c);
      switch (c % 7) {
        case 0:
          addChunk(*shape, {x, 0, 0}, gridVertices(), {5}, {0, 1, 2, 3, 4, 0, 1, 3, 2, 3, 4});
          break;
        case 1:
          addChunk(*shape, {x, 0, 0}, gridVertices(), {}, {});
          break;
        case 2:
          addChunk(*shape, {x, 0, 0}, gridVertices(), {}, {0, 1, 6, 0, 1, 3, 1, 6, 7});
          break;
        case 3:
          addChunk(*shape, {x, 0, 0}, gridVertices(), {}, {0, 1, 2}, 1);
          break;
        case 4: {
          hkpCompressedMeshShape::Chunk instance;
          instance.m_reference = hkUint16(c % 2 ? c - 4 : 60000);
          shape->m_chunks.pushBack(instance);
          break;
        }
        default:
          addChunk(*shape, {x, 0, 0}, gridVertices(), {3, 3}, {6, 9, 7, 7, 10, 11, 0, 1, 3});
          break;
      }
    }
    shape->m_convexPieces.setSize(6);
    const std::vector<hkpShapeKey> expected = allKeys(*shape);
    ASSERT_GT(expected.size(), 40u) << bitsPerIndex;
    for (const int threads : {1, 8}) {
      tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
      hkArray<hkpShapeKey> collected;
      collected.pushBack(12345);  // appended after what the list holds
      shape->collectKeys(collected);
      ASSERT_EQ(collected.getSize(), int(expected.size()) + 1) << bitsPerIndex;
      EXPECT_EQ(collected[0], 12345u);
      EXPECT_EQ(std::vector<hkpShapeKey>(collected.begin() + 1, collected.end()), expected) << bitsPerIndex;
    }
    shape->removeReference();
  }
}

}  // namespace
