#include <gtest/gtest.h>

#include "GeneratedMeshes.h"
#include "WeldingFixtures.h"
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"

using namespace welding_test;

namespace {

// The conversion's build: error 0.001, one material per chunk, 17 bits per index, one subpart
// placed once under the identity.
hkpCompressedMeshShape* build(const hkGeometry& geometry) {
  hkpCompressedMeshShapeBuilder builder;
  hkpCompressedMeshShape* mesh =
      builder.startCompressedMesh(0.001f, hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK, 17);
  const int subpart = builder.openSubpart(mesh);
  builder.addSubpartGeometry(geometry, hkTransform::getIdentity(), mesh);
  builder.closeSubpart(mesh);
  builder.placeSubpartInstance(subpart, hkTransform::getIdentity(), mesh, nullptr);
  return mesh;
}

PropertySummary buildAndWeld(const hkGeometry& geometry, double cell) {
  hkpCompressedMeshShape* mesh = build(geometry);
  EXPECT_GT(mesh->m_chunks.getSize(), 1);
  {
    GridTree tree(mesh, cell);
    hkpMeshWeldingUtility::weldMeshEdges(*mesh, tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED, true, false);
  }
  const PropertySummary summary = checkWeldedMesh(*mesh);
  mesh->removeReference();
  return summary;
}

TEST(WeldGeneratedMesh, ClosedBox) {
  const hkGeometry box = closedBox(12, 6.0);
  const PropertySummary s = buildAndWeld(box, 0.5);
  EXPECT_EQ(s.triangles, box.m_triangles.getSize());
  EXPECT_EQ(s.openEdges, 0);
  EXPECT_EQ(s.splitEdges, 0);
  EXPECT_EQ(s.sharedEdges, s.triangles * 3 / 2);
  // Flat inside the faces, convex right angles along the cube's edges.
  EXPECT_EQ(s.codeCounts, (std::map<int, int>{{15, s.sharedEdges - 12 * 12}, {22, 12 * 12}}));
}

TEST(WeldGeneratedMesh, BumpyTerrain) {
  const hkGeometry terrain = bumpyTerrain(60, 50, 7);
  const PropertySummary s = buildAndWeld(terrain, 1.0);
  EXPECT_EQ(s.triangles, terrain.m_triangles.getSize());
  EXPECT_EQ(s.sharedEdges, 3 * 60 * 50 - 60 - 50);
  EXPECT_GT(s.codeCounts.size(), 3u);
  EXPECT_LE(s.splitEdges, s.sharedEdges / 100);
}

TEST(WeldGeneratedMesh, HingeSoup) {
  const hkGeometry soup = hingeSoup(400, 300, 11);
  const PropertySummary s = buildAndWeld(soup, 2.0);
  EXPECT_GE(s.sharedEdges, 390);
  EXPECT_GT(s.codeCounts.size(), 20u);
  EXPECT_LE(s.splitEdges, s.sharedEdges / 100);
}

}  // namespace
