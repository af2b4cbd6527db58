/*
 * Builds generated meshes into compressed meshes, welds them through MOPP code and checks the
 * resulting welding codes. Each test runs buildCompressedMesh, then weldThroughMopp, then either
 * checkWeldedMesh for shape properties or weldingInfos to compare two runs word for word. The
 * comparisons are against brute-force welding of the same geometry and against runs capped at
 * different thread counts.
 */
#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>

#include "ConversionBuild.h"
#include "GeneratedMeshes.h"
#include "WeldingFixtures.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"

using namespace welding_test;

namespace {

using tess_test::buildCompressedMesh;

// The conversion's welding: MOPP code with chunk subdivision, a tree shape over mesh and code,
// two-sided welding with open edges welded.
void weldThroughMopp(hkpCompressedMeshShape* mesh) {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  const KitRef<hkpMoppCode> code = buildMoppCode(mesh, settings).code;
  // On failure this returns from the helper before a tree is built over a missing code.
  ASSERT_TRUE(code);
  const KitRef<hkpMoppBvTreeShape> tree(new hkpMoppBvTreeShape(mesh, code.get()));
  hkpMeshWeldingUtility::weldMeshEdges(*mesh, *tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED, true, false);
}

PropertySummary buildAndWeld(const hkGeometry& geometry) {
  const KitRef<hkpCompressedMeshShape> mesh = buildCompressedMesh(geometry);
  // Expects more than one chunk, so that the welded neighbours span chunk boundaries.
  EXPECT_GT(mesh->m_chunks.getSize(), 1);
  weldThroughMopp(mesh.get());
  return checkWeldedMesh(*mesh);
}

// Big triangles first, then each chunk's entries in order: two meshes built from the same geometry
// list their words in the same order.
std::vector<hkUint16> weldingInfos(const hkpCompressedMeshShape& mesh) {
  std::vector<hkUint16> out;
  for (const auto& t : mesh.m_bigTriangles) out.push_back(t.m_weldingInfo);
  for (const auto& c : mesh.m_chunks) out.insert(out.end(), c.m_weldingInfo.begin(), c.m_weldingInfo.end());
  return out;
}

TEST(WeldGeneratedMesh, MoppAnswersGiveTheBruteForceCodes) {
  for (const hkGeometry& geometry : {bumpyTerrain(20, 16, 3), closedBox(5, 2.0), hingeSoup(40, 40, 5)}) {
    const KitRef<hkpCompressedMeshShape> viaMopp = buildCompressedMesh(geometry);
    weldThroughMopp(viaMopp.get());
    const KitRef<hkpCompressedMeshShape> viaAll = buildCompressedMesh(geometry);
    {
      // The brute-force tree lives only inside this block, for the welding.
      BruteForceTree tree(viaAll.get());
      hkpMeshWeldingUtility::weldMeshEdges(*viaAll, tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED, true,
                                           false);
    }
    EXPECT_EQ(weldingInfos(*viaMopp), weldingInfos(*viaAll));
  }
}

TEST(WeldGeneratedMesh, ClosedBox) {
  const hkGeometry box = closedBox(12, 6.0);
  const PropertySummary s = buildAndWeld(box);
  EXPECT_EQ(s.triangles, box.m_triangles.getSize());
  EXPECT_EQ(s.openEdges, 0);
  EXPECT_EQ(s.splitEdges, 0);
  // In a closed mesh each edge joins two triangles, so the edges number 3T/2. A cube has 12 edges
  // of 12 cells each, which gives 144 right-angle edges.
  EXPECT_EQ(s.sharedEdges, s.triangles * 3 / 2);
  // Flat inside the faces, convex right angles along the cube's edges.
  EXPECT_EQ(s.codeCounts, (std::map<int, int>{{15, s.sharedEdges - 12 * 12}, {22, 12 * 12}}));
}

TEST(WeldGeneratedMesh, BumpyTerrain) {
  const hkGeometry terrain = bumpyTerrain(60, 50, 7);
  const PropertySummary s = buildAndWeld(terrain);
  EXPECT_EQ(s.triangles, terrain.m_triangles.getSize());
  // For 60 x 50 cells: 3000 diagonals, 60*51 + 61*50 grid edges, minus the 220 on the border, is
  // 8890.
  EXPECT_EQ(s.sharedEdges, 3 * 60 * 50 - 60 - 50);
  EXPECT_GT(s.codeCounts.size(), 3u);
  EXPECT_LE(s.splitEdges, s.sharedEdges / 100);
}

TEST(WeldGeneratedMesh, HingeSoup) {
  const hkGeometry soup = hingeSoup(400, 300, 11);
  const PropertySummary s = buildAndWeld(soup);
  // There are 400 hinges; the bound leaves room for ten that do not count as shared.
  EXPECT_GE(s.sharedEdges, 390);
  EXPECT_GT(s.codeCounts.size(), 20u);
  EXPECT_LE(s.splitEdges, s.sharedEdges / 100);
}

// Two-sided welding works the triangles out on several threads: the codes are the same on any
// number of them.
TEST(WeldGeneratedMesh, CodesAreTheSameOnAnyNumberOfThreads) {
  const hkGeometry geometry = hingeSoup(3000, 2000, 13);
  std::vector<hkUint16> reference;
  for (const int threads : {1, 2, int(tbb::info::default_concurrency())}) {
    // Limits parallelism only while this iteration runs; the mesh is rebuilt each time so that no
    // codes carry over.
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    const KitRef<hkpCompressedMeshShape> mesh = buildCompressedMesh(geometry);
    weldThroughMopp(mesh.get());
    const std::vector<hkUint16> infos = weldingInfos(*mesh);
    if (reference.empty()) {
      reference = infos;
      // The single-thread run is the reference; requiring 3000 nonzero words keeps the comparison
      // meaningful.
      EXPECT_GT(std::count_if(infos.begin(), infos.end(), [](hkUint16 i) { return i != 0; }), 3000);
    } else {
      EXPECT_TRUE(infos == reference) << threads << " threads";
    }
  }
}

}  // namespace
