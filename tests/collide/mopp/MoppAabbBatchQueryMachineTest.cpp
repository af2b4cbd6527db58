/*
 * Checks that the batch AABB query on a MOPP tree gives each box exactly the keys, in the same
 * order, that a query of that box alone gives. The batch collector receives each key once, with a
 * bit mask of the boxes it belongs to. PerBox spreads those calls back into one list per box. The
 * tests compare those lists with queryKeysInAabb, or with MoppAabbQueryMachine directly, on built
 * codes, with and without chunks, and on codes with random bytes overwritten.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "MoppTestMeshes.h"
#include "collide/mopp/MoppAabbBatchQueryMachine.h"
#include "collide/mopp/MoppAabbQueryMachine.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/KitRef.h"
#include "kit/hkpSimpleMeshShape.h"

namespace {

using Keys = std::vector<hkpShapeKey>;

// Sorts what a batch query hands over into one key list per box, in the order handed.
class PerBox : public hkpBoxSetKeyCollector {
 public:
  explicit PerBox(int count) : m_keys(size_t(count)) {}
  // Bit i of boxes marks box i, so a single call can serve several boxes.
  void addKey(hkpShapeKey key, hkUint64 boxes) override {
    ++m_calls;
    for (size_t i = 0; i < m_keys.size(); ++i)
      if (boxes >> i & 1) m_keys[i].push_back(key);
    // Shifting a 64-bit mask by 64 is undefined, so the stray check runs only for batches under 64
    // boxes.
    if (m_keys.size() < 64 && (boxes >> m_keys.size()) != 0) m_stray = true;
  }
  std::vector<Keys> m_keys;
  // Counts addKey calls, which shows whether a key shared by several boxes arrived in one call.
  int m_calls = 0;
  bool m_stray = false;  // a bit past the last box
};

// Boxes of every kind, plus boxes with an infinite or NaN coordinate, in a random order.
std::vector<hkAabb> mixedBoxes(const hkpSimpleMeshShape& mesh, int count, unsigned seed) {
  std::vector<hkAabb> boxes = mopp_test::makeQueryBoxes(mesh, count, seed);
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Adds a box spanning all of space, one with a NaN and one with min above max. The batch must
  // accept or refuse each of these just as the single query does.
  boxes.push_back(hkAabb(hkVector4(-inf, -inf, -inf), hkVector4(inf, inf, inf)));
  boxes.push_back(hkAabb(hkVector4(0, nan, 0), hkVector4(1, 1, 1)));
  boxes.push_back(hkAabb(hkVector4(5, 5, 5), hkVector4(-5, -5, -5)));  // inverted
  std::shuffle(boxes.begin(), boxes.end(), std::mt19937(seed));
  return boxes;
}

// Every batch of the boxes (sizes 1 to 64) answers each box as a query of its own does.
void expectBatchesAnswerAsSingleQueries(const hkpBvTreeShape& tree, const std::vector<hkAabb>& boxes,
                                        unsigned seed) {
  std::mt19937 rng(seed);
  for (size_t first = 0; first < boxes.size();) {
    // Batch size is random from 1 to MAX_BATCH_BOXES and cut short at the end of the list, so
    // consecutive batches cover every box once.
    const int count =
        int(std::min<size_t>(1 + rng() % hkpBvTreeShape::MAX_BATCH_BOXES, boxes.size() - first));
    PerBox batch(count);
    tree.queryKeysInAabbs(&boxes[first], count, batch);
    EXPECT_FALSE(batch.m_stray);
    for (int i = 0; i < count; ++i) {
      hkArray<hkpShapeKey> alone;
      tree.queryKeysInAabb(boxes[first + size_t(i)], alone);
      // Lists are compared with their order, so the batch must also hand keys over in the single
      // query's order.
      ASSERT_EQ(batch.m_keys[size_t(i)], Keys(alone.begin(), alone.end())) << "box " << first + size_t(i);
    }
    first += size_t(count);
  }
}

TEST(MoppAabbBatchQueryMachine, EachBoxGetsTheKeysOfItsOwnQuery) {
  struct Case {
    const char* name;
    KitRef<hkpSimpleMeshShape> mesh;
    bool chunks;
  } cases[] = {
      {"grid", KitRef<hkpSimpleMeshShape>(mopp_test::makeGrid(40)), true},
      {"room", KitRef<hkpSimpleMeshShape>(mopp_test::makeBoxRoom(12)), true},
      {"soup", KitRef<hkpSimpleMeshShape>(mopp_test::makeSoup(3000, 11)), true},
      {"soup, one chunk", KitRef<hkpSimpleMeshShape>(mopp_test::makeSoup(3000, 12)), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoppBuildSettings settings;
    // Chunked and unchunked codes are both covered; the last soup builds without chunks.
    settings.m_chunkSubdivision = c.chunks;
    const KitRef<hkpMoppCode> code = buildMoppCode(c.mesh.get(), settings).code;
    ASSERT_NE(code.get(), nullptr);
    const KitRef<hkpMoppBvTreeShape> tree(new hkpMoppBvTreeShape(c.mesh.get(), code.get()));
    // 300 query boxes plus the three special ones, split into batches drawn with seed 5.
    expectBatchesAnswerAsSingleQueries(*tree, mixedBoxes(*c.mesh, 300, 21), 5);
  }
}

// Damaged code (bytes overwritten at random) runs the same paths for a batch as for each box.
TEST(MoppAabbBatchQueryMachine, DamagedCodeEndsThePathsOfEveryBoxAlike) {
  const KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeSoup(800, 3));
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  const KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), settings).code;
  ASSERT_NE(code.get(), nullptr);
  const std::vector<hkAabb> boxes = mixedBoxes(*mesh, 40, 8);
  std::mt19937 rng(17);
  int answered = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<hkUint8> bytes(code->m_data.begin(), code->m_data.end());
    // Each round overwrites one to six random bytes of a fresh copy, so the stored code stays
    // intact.
    for (int k = 1 + int(rng() % 6); k > 0; --k) bytes[rng() % bytes.size()] = hkUint8(rng());
    // The 40 query boxes plus the 3 special ones give 43, which fit in one batch.
    const int count = int(boxes.size() < 64 ? boxes.size() : 64);
    PerBox batch(count);
    MoppAabbBatchQueryMachine::collectKeysInAabbs(code->m_info.m_offset, bytes.data(), int(bytes.size()),
                                                  boxes.data(), count, batch);
    for (int i = 0; i < count; ++i) {
      hkArray<hkpShapeKey> alone;
      MoppAabbQueryMachine::collectKeysInAabb(code->m_info.m_offset, bytes.data(), int(bytes.size()),
                                              boxes[size_t(i)], alone);
      ASSERT_EQ(batch.m_keys[size_t(i)], Keys(alone.begin(), alone.end()))
          << "round " << round << ", box " << i;
    }
    // Counts rounds in which the batch got any key at all, so a code broken at its first byte
    // cannot pass every round on empty lists.
    answered += batch.m_calls > 0;
  }
  EXPECT_GT(answered, 150);  // most damage leaves paths to run
}

// A large box over a crowd reaches each key once for the whole batch, not once per box.
TEST(MoppAabbBatchQueryMachine, OneWalkServesTheWholeBatch) {
  const KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeGrid(30));
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  const KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), settings).code;
  ASSERT_NE(code.get(), nullptr);
  const KitRef<hkpMoppBvTreeShape> tree(new hkpMoppBvTreeShape(mesh.get(), code.get()));
  const hkAabb everything(hkVector4(-1, -1, -10), hkVector4(31, 31, 10));
  // Every box is the same box, which the expectations take to contain every triangle of the grid.
  std::vector<hkAabb> boxes(hkpBvTreeShape::MAX_BATCH_BOXES, everything);
  PerBox batch(int(boxes.size()));
  tree->queryKeysInAabbs(boxes.data(), int(boxes.size()), batch);
  // One addKey per triangle means each key came once carrying every box's bit, not once per box.
  EXPECT_EQ(batch.m_calls, mesh->m_triangles.getSize());
  for (const Keys& keys : batch.m_keys) EXPECT_EQ(int(keys.size()), mesh->m_triangles.getSize());
}

}  // namespace
