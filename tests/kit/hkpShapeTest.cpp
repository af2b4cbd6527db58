/*
 * Tests shapes and containers: the triangle's maximum projection and its extent helpers, key
 * walking over a simple mesh that skips bad triangles, child triangles built into a caller buffer
 * with welding info, a single-shape container's reference on its child, and a bounding-volume tree
 * used only through its base interface. makeMesh builds the shared mesh, and each test removes the
 * references it holds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "OneBoxAtATimeTree.h"
#include "kit/hkpBvTreeShape.h"
#include "kit/hkpSimpleMeshShape.h"
#include "kit/hkpSingleShapeContainer.h"
#include "kit/hkpTriangleShape.h"

namespace {

TEST(hkpTriangleShape, MaximumProjectionTakesSupportVertexAndRadius) {
  hkpTriangleShape t;
  EXPECT_EQ(t.getType(), HK_SHAPE_TRIANGLE);
  // A default triangle has radius 0.05, which each expected projection below adds to the vertex
  // term.
  EXPECT_EQ(t.m_radius, 0.05f);
  t.m_vertexA.set(0, 0, 0);
  t.m_vertexB.set(2, 1, 0);
  t.m_vertexC.set(-1, 3, 5);
  // Each expected value is the largest dot product plus the radius. (1,0,0) gives B's 2, (0,1,0)
  // gives C's 3, (-1,-1,-1) gives A's 0 against -3 and -7, and the zero direction gives 0. The
  // sums are formed in double and rounded once to float, and EXPECT_EQ demands that exact float.
  struct Case {
    hkVector4 d;
    float expected;
  } cases[] = {
      {{1, 0, 0}, float(2.0 + 0.05f)},  // B
      {{0, 1, 0}, float(3.0 + 0.05f)},  // C
      {{-1, -1, -1}, 0.05f},            // A strictly highest
      {{0, 0, 0}, 0.05f},               // all tie: B
  };
  for (const Case& c : cases) EXPECT_EQ(t.getMaximumProjection(c.d), c.expected);
}

// Builds four vertices and five triangles. {0,1,3} is degenerate because its points lie on one
// line, and {0,1,9} names a vertex that does not exist. The caller gets the new mesh's single
// reference.
hkpSimpleMeshShape* makeMesh() {
  auto* mesh = new hkpSimpleMeshShape();
  for (const hkVector4& v : {hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0), hkVector4(2, 0, 0)})
    mesh->m_vertices.pushBack(v);
  const int tris[][3] = {{0, 1, 2}, {0, 1, 3}, {1, 2, 0}, {0, 1, 9}, {2, 1, 3}};
  for (const auto& t : tris) {
    hkpSimpleMeshShape::Triangle& tri = mesh->m_triangles.expandOne();
    tri.m_a = t[0];
    tri.m_b = t[1];
    tri.m_c = t[2];
  }
  return mesh;
}

// Both ends of a triangle's extent from one set of dot products, and on the axes from the
// coordinates alone, bit for bit what the shape's own projection along the direction and along its
// negation give: small whole coordinates make ties and exact zeros (whose sign must not leak into
// the result), on all cut directions.
TEST(hkpTriangleShape, ProjectionExtentMatchesBothMaximumProjections) {
  // Axis, diagonal, negative-axis and zero directions. The diagonals are unit length to float
  // precision.
  const hkVector4 directions[] = {{1, 0, 0},
                                  {0, 1, 0},
                                  {0, 0, 1},
                                  {0, 0.70710677f, 0.70710677f},
                                  {0, 0.70710677f, -0.70710677f},
                                  {0.57735026f, 0.57735026f, 0.57735026f},
                                  {0.57735026f, -0.57735026f, 0.57735026f},
                                  {-1, 0, 0},
                                  {0, 0, 0}};
  // Compares raw bit patterns, so +0 and -0 count as different.
  auto bits = [](float f) {
    hkUint32 b;
    std::memcpy(&b, &f, 4);
    return b;
  };
  int compared = 0, wrong = 0;
  for (const float radius : {0.05f, 0.0f, 0.3f}) {
    hkpTriangleShape t(radius);
    for (int n = 0; n < 3000; ++n) {
      // Coordinates cycle through small whole values (x in -2..2, y in -1..1, z in -2..1), so the
      // 3000 triangles contain many ties and exact zeros.
      for (int v = 0; v < 3; ++v)
        t.getVertex(v).set(float((n * 7 + v * 3) % 5 - 2), float((n * 11 + v) % 3 - 1),
                           float((n + v * 5) % 4 - 2));
      for (const hkVector4& d : directions) {
        hkVector4 negated;
        negated.setNeg(d);
        float min, max;
        // max must equal the maximum projection along d, and min the negated maximum along -d, bit
        // for bit.
        hkpTriangleShape::projectionExtent(&t.m_vertexA.x, &t.m_vertexB.x, &t.m_vertexC.x, radius, d, min,
                                           max);
        wrong += bits(max) != bits(t.getMaximumProjection(d));
        wrong += bits(min) != bits(-t.getMaximumProjection(negated));
        ++compared;
        const int axis = hkpTriangleShape::unitAxis(d);
        // The axis form runs only for directions that unitAxis accepts and only with a non-zero
        // radius.
        if (axis >= 0 && radius != 0.0f) {
          hkpTriangleShape::axisProjectionExtent(&t.m_vertexA.x, &t.m_vertexB.x, &t.m_vertexC.x, radius, axis,
                                                 min, max);
          wrong += bits(max) != bits(t.getMaximumProjection(d));
          wrong += bits(min) != bits(-t.getMaximumProjection(negated));
          ++compared;
        }
      }
    }
  }
  EXPECT_EQ(wrong, 0) << "of " << compared;
  // A -0 lane counts as zero, and the result is the index of the lane holding 1. A -1 lane or a
  // tiny non-zero lane gives -1.
  EXPECT_EQ(hkpTriangleShape::unitAxis(hkVector4(0, -0.0f, 1)), 2);
  EXPECT_EQ(hkpTriangleShape::unitAxis(hkVector4(-1, 0, 0)), -1);
  EXPECT_EQ(hkpTriangleShape::unitAxis(hkVector4(1, 1e-30f, 0)), -1);
}

TEST(hkpSimpleMeshShape, KeysSkipDegenerateAndBrokenTriangles) {
  hkpSimpleMeshShape* mesh = makeMesh();
  EXPECT_EQ(mesh->m_collectionType, hkpShapeCollection::COLLECTION_SIMPLE_MESH);
  EXPECT_EQ(mesh->m_weldingType, hkpWeldingUtility::WELDING_TYPE_NONE);
  std::vector<hkpShapeKey> keys;
  // Keys are triangle indices. Key 1 (degenerate) and key 3 (vertex 9) are skipped, leaving 0, 2
  // and 4.
  for (hkpShapeKey k = mesh->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = mesh->getNextKey(k))
    keys.push_back(k);
  EXPECT_EQ(keys, (std::vector<hkpShapeKey>{0, 2, 4}));
  // Only the three valid triangles are counted as children.
  EXPECT_EQ(mesh->getNumChildShapes(), 3);
  hkpShapeContainer::ShapeBuffer buffer;
  // Asking for the skipped key 3 gives null instead of a shape.
  EXPECT_EQ(mesh->getChildShape(3, buffer), nullptr);
  mesh->initWeldingInfo(hkpWeldingUtility::WELDING_TYPE_TWO_SIDED);
  mesh->setWeldingInfo(2, 0x1234);
  // Triangle 2 is {1,2,0}, so vertex A is mesh vertex 1 and C is vertex 0. It is built in the
  // buffer and carries the welding type and the info set for key 2.
  auto* tri = static_cast<const hkpTriangleShape*>(mesh->getChildShape(2, buffer));
  ASSERT_NE(tri, nullptr);
  EXPECT_EQ(tri->m_weldingInfo, 0x1234);
  EXPECT_EQ(tri->m_weldingType, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED);
  EXPECT_TRUE(tri->m_vertexA.equals4(mesh->m_vertices[1]));
  EXPECT_TRUE(tri->m_vertexC.equals4(mesh->m_vertices[0]));
  tri->removeReference();  // a shape in a buffer is not counted
  hkAabb box;
  mesh->getAabb(hkTransform::getIdentity(), 0.0f, box);
  // The largest x, y and z over the vertices are 2, 1 and 0, each padded by 0.05 with zero
  // tolerance, and w is 0.
  EXPECT_TRUE(box.m_max.equals4(hkVector4(2.05f, 1.05f, 0.05f, 0)));
  mesh->removeReference();
}

TEST(hkpSingleShapeContainer, HoldsOneReferenceToItsChild) {
  hkpSimpleMeshShape* mesh = makeMesh();
  {
    // The container takes a reference when built, raising the mesh's count to 2, and drops it when
    // destroyed.
    hkpSingleShapeContainer holder(mesh);
    EXPECT_EQ(mesh->getReferenceCount(), 2);
    hkpShapeContainer::ShapeBuffer buffer;
    EXPECT_EQ(holder.getChildShape(holder.getFirstKey(), buffer), mesh);
    // The container holds one child only, so key 0 has no successor.
    EXPECT_EQ(holder.getNextKey(0), HK_INVALID_SHAPE_KEY);
  }
  EXPECT_EQ(mesh->getReferenceCount(), 1);
  mesh->removeReference();
}

// A tree that answers every key of its mesh: enough to show the interface is usable as a base.
class AllKeysTree : public OneBoxAtATimeTree {
 public:
  // m_child holds the tree's reference to the mesh.
  explicit AllKeysTree(const hkpSimpleMeshShape* mesh) : m_child(mesh) {}
  const hkpShapeContainer* getContainer() const override { return m_child.getChild()->getContainer(); }
  void getAabb(const hkTransform& t, float tol, hkAabb& out) const override {
    m_child.getChild()->getAabb(t, tol, out);
  }
  // Ignores the box and lists every key of the mesh, so any query returns 0, 2 and 4.
  void queryKeysInAabb(const hkAabb&, hkArray<hkpShapeKey>& keys) const override {
    const hkpShapeContainer* c = getContainer();
    for (hkpShapeKey k = c->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = c->getNextKey(k)) keys.pushBack(k);
  }
  hkpSingleShapeContainer m_child;
};

TEST(hkpBvTreeShape, QueriesThroughTheBaseInterface) {
  hkpSimpleMeshShape* mesh = makeMesh();
  hkpBvTreeShape* tree = new AllKeysTree(mesh);
  // From here the tree's container holds the only reference, so the mesh lives as long as the
  // tree.
  mesh->removeReference();
  hkInplaceArray<hkpShapeKey, 2> keys;
  hkAabb box;
  box.setEmpty();
  tree->queryKeysInAabb(box, keys);
  EXPECT_EQ(keys.getSize(), 3);
  // Three keys overflow the two in-place slots, so the output array had to reallocate.
  EXPECT_TRUE(keys.wasReallocated());
  // AllKeysTree does not override getMaximumProjection, yet the result is 2.05: the largest vertex
  // x of 2 plus 0.05.
  EXPECT_FLOAT_EQ(tree->getMaximumProjection(hkVector4(1, 0, 0)), 2.05f);
  // Removing the last reference destroys the tree, and with it m_child's reference to the mesh.
  tree->removeReference();
}

}  // namespace
