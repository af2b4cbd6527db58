#include <gtest/gtest.h>

#include <vector>

#include "collide/welding/WeldTriangleCache.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/hkpTriangleShape.h"
#include "kit/hkpTriangleUtil.h"

namespace {

// Hands out the given keys in the given order; each names a triangle made from the key, except
// that keys divisible by 7 name no shape and keys divisible by 5 a flat triangle.
class KeyListContainer : public hkpShapeContainer {
 public:
  explicit KeyListContainer(std::vector<hkpShapeKey> keys) : m_keys(std::move(keys)) {}

  hkpShapeKey getFirstKey() const override { return m_keys.empty() ? HK_INVALID_SHAPE_KEY : m_keys[0]; }
  hkpShapeKey getNextKey(hkpShapeKey key) const override {
    for (size_t i = 0; i + 1 < m_keys.size(); ++i)
      if (m_keys[i] == key) return m_keys[i + 1];
    return HK_INVALID_SHAPE_KEY;
  }
  const hkpShape* getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const override {
    if (key % 7 == 0) return nullptr;
    hkpTriangleShape* t = constructInBuffer<hkpTriangleShape>(buffer);
    const float s = float(key % 1000);
    t->m_vertexA = hkVector4(s, 0, 0);
    t->m_vertexB = hkVector4(s + 1, key % 5 == 0 ? 0.0f : 2.0f, 0);
    t->m_vertexC = hkVector4(s + 2, 0, key % 5 == 0 ? 0.0f : 1.0f);
    return t;
  }

 private:
  std::vector<hkpShapeKey> m_keys;
};

// Keys far apart (as the compressed mesh's chunk keys are) and close together, ascending or not:
// every key is found at its position, keys in between and beyond are not, and each triangle holds
// what its shape decodes to.
TEST(WeldTriangleCache, FindsEveryKeyItWasGiven) {
  std::vector<hkpShapeKey> ascending;
  for (hkpShapeKey section = 0; section < 40; ++section)
    for (hkpShapeKey position = 0; position < 300; position += 3)
      ascending.push_back((section << 18) | (position % 2 ? (1u << 17) : 0u) | position);
  ascending.push_back(0xFFFFFFFEu);
  std::vector<hkpShapeKey> shuffled(ascending.rbegin(), ascending.rend());
  std::swap(shuffled[3], shuffled[100]);
  for (const std::vector<hkpShapeKey>& keys : {ascending, shuffled, std::vector<hkpShapeKey>{5}}) {
    KeyListContainer container(keys);
    WeldTriangleCache cache(container);
    ASSERT_EQ(cache.getSize(), int(keys.size()));
    hkpShapeBuffer buffer;
    for (int i = 0; i < cache.getSize(); ++i) {
      const hkpShapeKey key = keys[size_t(i)];
      ASSERT_EQ(cache.getKey(i), key);
      EXPECT_EQ(cache.find(key), i) << key;
      EXPECT_EQ(cache.find(key + 1), -1) << key;
      const hkpShape* shape = container.getChildShape(key, buffer);
      ASSERT_EQ(cache.isTriangle(i), shape != nullptr);
      if (!shape) continue;
      const hkpTriangleShape& t = *static_cast<const hkpTriangleShape*>(shape);
      for (int v = 0; v < 3; ++v) EXPECT_TRUE(cache.getTriangle(i).m_vertices[v].equals4(t.getVertex(v)));
      EXPECT_TRUE(cache.getNormal(i).equals4(
          hkpMeshWeldingUtility::triangleNormal(t.m_vertexA, t.m_vertexB, t.m_vertexC)));
      EXPECT_EQ(cache.isDegenerate(i), isTriangleDegenerate(t.m_vertexA, t.m_vertexB, t.m_vertexC, 0.00001f));
    }
    EXPECT_EQ(cache.find(0xFFFFFFFFu), -1);
  }
  // Runs in even steps (as the keys of one chunk), each missing its first and a middle key.
  std::vector<hkpShapeKey> dense, missing;
  for (hkpShapeKey section = 1; section < 30; ++section)
    for (hkpShapeKey position = 0; position < 200; ++position) {
      const hkpShapeKey key = (section << 18) | (position % 2 ? (1u << 17) : 0u) | position;
      (position == 0 || position == 101 ? missing : dense).push_back(key);
    }
  for (const std::vector<hkpShapeKey>& keys :
       {dense, std::vector<hkpShapeKey>(dense.rbegin(), dense.rend())}) {
    KeyListContainer container(keys);
    WeldTriangleCache cache(container);
    for (int i = 0; i < cache.getSize(); ++i) EXPECT_EQ(cache.find(keys[size_t(i)]), i) << keys[size_t(i)];
    for (const hkpShapeKey key : missing) EXPECT_EQ(cache.find(key), -1) << key;
  }
  KeyListContainer empty({});
  EXPECT_EQ(WeldTriangleCache(empty).find(0), -1);
}

}  // namespace
