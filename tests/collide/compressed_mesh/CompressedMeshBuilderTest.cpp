/*
 * Tests for the compressed-mesh builder, first through its static helpers and then through whole
 * builds. The helpers snap a vertex to the error grid, project a T-junction vertex onto an edge or
 * a face, and find or add a shared vertex. Whole builds go through buildCompressedMesh or through
 * the startCompressedMesh, openSubpart, addSubpartGeometry, closeSubpart and placeSubpartInstance
 * sequence. Each build is then checked for which triangles stay in chunks and which become big
 * triangles with big vertices. It is also checked for transforms, subpart and T-junction records,
 * bounds and the limits result. ReportCapture collects the report texts the builder emits, so
 * tests can check both their count and their wording.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "BuilderTestSupport.h"

using namespace builder_test;

namespace {

typedef hkpCompressedMeshShape Mesh;
typedef hkpCompressedMeshShapeBuilder Builder;

// Compared by bit pattern against snapped w lanes, since the scale leaves an identity w of 1 just
// under 1000 rather than on a round value.
const hkUint32 kSnapW = 0x4479FFFF;  // 1 * float(1 / 0.001)

// One coordinate, the grid spacing, and the expected grid index; the expected float is rebuilt as
// k times error in double, then rounded once to float.
struct SnapCase {
  float error;
  float in;
  int k;  // the grid point: float(k * error)
};

TEST(CompressedMeshBuilder, GridSnapTruncatesTowardZeroBelowMinusHalf) {
  // The cases show the rule is to add one half and truncate toward zero: 2.5 gives 3, 1.7 gives
  // 2.2 and so 2, -1.3 gives -0.8 and so 0, and -1.7 gives -1.2 and so -1.
  const SnapCase cases[] = {
      {1.0f, 2.5f, 3},           {1.0f, -0.5f, 0},
      {1.0f, -1.3f, 0},          {1.0f, -1.7f, -1},
      {1.0f, 1.3f, 1},           {1.0f, 1.7f, 2},
      {1.0f, -2.5f, -2},         {0.001f, 0.0015f, 1},
      {0.001f, -0.0013f, 0},     {0.001f, -0.0017f, -1},
      {0.001f, 12.3456f, 12346}, {0.001f, -10.0f, -9999},  // -9999.9994 + 0.5 truncates toward zero
  };
  for (const SnapCase& c : cases) {
    // Every case is run on each lane in turn while the other lanes stay at 0.25, so a lane mix-up
    // would show as a failure on just one axis.
    for (int axis = 0; axis < 3; ++axis) {
      hkVector4 v(0.25f, 0.25f, 0.25f, 1.0f);
      v(axis) = c.in;
      Builder::snapVertexToErrorGrid(v, c.error);
      // The expected value is built the same way as the case table describes, so EXPECT_EQ
      // compares exact floats, not a tolerance.
      EXPECT_EQ(v(axis), float(c.k * double(c.error))) << c.in << " on grid " << c.error;
    }
  }
  // w is only scaled: the identity placement's w of 1 becomes 999.99994.
  hkVector4 v(0, 0, 0, 1);
  Builder::snapVertexToErrorGrid(v, 0.001f);
  EXPECT_EQ(bits(v.w), kSnapW);
}

TEST(CompressedMeshBuilder, EdgeProjectionMovesOntoTheSegmentOrReports) {
  ReportCapture reports;
  // The end points carry w 1000 so the check below can show that projection leaves the w lane
  // alone.
  const hkVector4 a(0, 0, 0, 1000), b(3, 1.5f, 0, 1000);
  // The vertex lies 0.0005 above the line y = 0.5x at x = 1, close enough to count as on the
  // segment.
  hkVector4 v(1.0f, 0.5005f, 0, 1000);
  EXPECT_TRUE(Builder::projectOntoTJunctionEdge(v, a, b));
  EXPECT_NEAR(v.y, 0.5f * v.x, 1e-6f);
  EXPECT_NEAR(v.x, 1.0f, 1e-3f);
  EXPECT_EQ(v.w, 1000.0f);
  // A successful move emits no report.
  EXPECT_TRUE(reports.texts().empty());

  // Beyond the end: r = 1.25, s = 1 - 0.5 / 2 = 0.75; the vertex keeps its place.
  hkVector4 beyond(2.5f, 0, 0, 1);
  const hkVector4 before = beyond;
  // A ratio outside the segment makes the call return false and leave the vertex bit for bit
  // unchanged.
  EXPECT_FALSE(Builder::projectOntoTJunctionEdge(beyond, hkVector4(0, 0, 0, 1), hkVector4(2, 0, 0, 1)));
  EXPECT_TRUE(beyond.equals4(before));
  // Exactly one report, carrying both ratios printed with six decimals.
  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_EQ(reports.texts()[0],
            "hkpCompressedMeshShapeBuilder(1046): [0xFFFFFFFF] Report : ratio: 1.250000, 0.750000\n");

  // Both ends snapped onto one point: nothing to divide by, the vertex stays finite where it is.
  hkVector4 onPoint(0.0004f, 0, 0, 1);
  // With a zero-length edge the call must return false without producing NaN or infinity in any
  // lane.
  EXPECT_FALSE(Builder::projectOntoTJunctionEdge(onPoint, hkVector4(0, 0, 0, 1), hkVector4(0, 0, 0, 1)));
  EXPECT_EQ(onPoint.x, 0.0004f);
  EXPECT_TRUE(std::isfinite(onPoint.y) && std::isfinite(onPoint.w));
}

TEST(CompressedMeshBuilder, FaceProjectionMovesOntoThePlane) {
  // The vertex sits 0.00005 above the z = 0 plane of the triangle, and its w of 7 must survive the
  // projection.
  hkVector4 v(0.25f, 0.25f, 0.00005f, 7);
  Builder::projectOntoTJunctionFace(v, hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0));
  EXPECT_TRUE(v.equals4(hkVector4(0.25f, 0.25f, 0, 7)));
  // A triangle without area has no normal: the vertex stays.
  hkVector4 w(0.25f, 0.25f, 0.5f, 7);
  // Collinear corners give a zero normal, so the vertex is left untouched instead of being divided
  // by a zero length.
  Builder::projectOntoTJunctionFace(w, hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0));
  EXPECT_TRUE(w.equals4(hkVector4(0.25f, 0.25f, 0.5f, 7)));
}

// The input vertex, the three triangle corners and the expected bit patterns of the projected x, y
// and z.
struct FaceProjectionCase {
  hkVector4 v, a, b, c;
  hkUint32 x, y, z;
};

// Like the face case, but with the two edge end points only.
struct EdgeProjectionCase {
  hkVector4 v, a, b;
  hkUint32 x, y, z;
};

TEST(CompressedMeshBuilder, JunctionProjectionsAreBitExactOffTheGrid) {
  // Snapped corners and vertices where rounding the point differences, the reciprocal of the
  // normal's length or a product before its sum would each give other bits.
  const float w = 999.99994f;
  const FaceProjectionCase faces[] = {
      {hkVector4(-7.06100035f, 11.5270004f, -0.117000006f, w),
       hkVector4(17.6680012f, -3.19200015f, 7.82900047f, w),
       hkVector4(-15.8250008f, 6.62800026f, 1.0940001f, w),
       hkVector4(8.30200005f, 27.901001f, -5.33900023f, w), 0xC0E1F3D0, 0x41386ED3, 0xBDEF5339},
      {hkVector4(-2.3900001f, 57.8700027f, 0.00300000003f, w),
       hkVector4(-3.6190002f, 57.5740013f, 0.394000024f, w),
       hkVector4(-1.77200007f, 58.5590019f, -0.656000018f, w),
       hkVector4(-4.55800009f, 53.8300018f, 3.7110002f, w), 0xC018F4F8, 0x42677B44, 0x3B61448D},
      {hkVector4(-0.425000012f, -56.6650009f, -52.9920044f, w),
       hkVector4(18.5450001f, -83.1220016f, -70.9280014f, w),
       hkVector4(-10.8200006f, -45.1400032f, -38.3080025f, w),
       hkVector4(11.4260006f, -56.8300018f, -90.9700012f, w), 0xBEDA30A9, 0xC262A98F, 0xC253F82E},
  };
  for (const FaceProjectionCase& f : faces) {
    hkVector4 v = f.v;
    hkpCompressedMeshShapeBuilder::projectOntoTJunctionFace(v, f.a, f.b, f.c);
    // Each lane is compared as raw bits; the input x is streamed to identify which case failed.
    EXPECT_EQ(bits(v.x), f.x) << f.v.x;
    EXPECT_EQ(bits(v.y), f.y) << f.v.x;
    EXPECT_EQ(bits(v.z), f.z) << f.v.x;
    EXPECT_EQ(v.w, w);
  }
  const EdgeProjectionCase edges[] = {
      {hkVector4(28.7510014f, 96.4750061f, 32.802002f, w),
       hkVector4(0.391000032f, 76.7070007f, 43.4840012f, w),
       hkVector4(32.4020004f, 99.0180054f, 31.4280014f, w), 0x41E60403, 0x42C0F2B0, 0x420335F2},
      {hkVector4(-20.8990002f, -34.1990013f, 0.108000003f, w),
       hkVector4(-21.4420013f, -33.031002f, 3.0860002f, w),
       hkVector4(-20.7560005f, -34.5130005f, -0.68900001f, w), 0xC1A734F0, 0xC208CCE1, 0x3DDD5C59},
      {hkVector4(56.8770027f, 19.8170013f, 39.6150017f, w),
       hkVector4(76.6220016f, -3.28900027f, 35.052002f, w),
       hkVector4(43.4430008f, 35.5320015f, 42.7170029f, w), 0x42638036, 0x419E8685, 0x421E74A2},
  };
  for (const EdgeProjectionCase& e : edges) {
    hkVector4 v = e.v;
    // Every edge case here lies within its segment, so the projection must report success.
    EXPECT_TRUE(hkpCompressedMeshShapeBuilder::projectOntoTJunctionEdge(v, e.a, e.b));
    EXPECT_EQ(bits(v.x), e.x) << e.v.x;
    EXPECT_EQ(bits(v.y), e.y) << e.v.x;
    EXPECT_EQ(bits(v.z), e.z) << e.v.x;
    // These are the same bits as kSnapW, which is the w that every input vertex carries.
    EXPECT_EQ(bits(v.w), 0x4479FFFFu);
  }
}

TEST(CompressedMeshBuilder, StartedMeshHasSentinelBoundsAndNoKeys) {
  Builder builder;
  // KitRef takes the only reference, so the fresh mesh must report a count of exactly 1.
  KitRef<Mesh> mesh = builder.startCompressedMesh(0.001f, Mesh::MATERIAL_SINGLE_VALUE_PER_CHUNK, 17);
  EXPECT_EQ(mesh->getReferenceCount(), 1);
  EXPECT_EQ(mesh->m_bitsPerIndex, 17);
  EXPECT_EQ(bits(mesh->m_radius), 0x3D4CCCCDu);
  EXPECT_EQ(mesh->m_error, 0.001f);
  EXPECT_EQ(mesh->m_materialType, Mesh::MATERIAL_SINGLE_VALUE_PER_CHUNK);
  for (int i = 0; i < 4; ++i) {
    // Before any geometry is added, the bounds hold the same fixed min and max sentinels on all
    // four lanes.
    EXPECT_EQ(bits(mesh->m_bounds.m_min(i)), 0x7F7FFFEEu);
    EXPECT_EQ(bits(mesh->m_bounds.m_max(i)), 0xFF7FFFEEu);
  }
  EXPECT_EQ(mesh->getFirstKey(), HK_INVALID_SHAPE_KEY);
}

TEST(CompressedMeshBuilder, EmptyOrDegenerateGeometryAddsNothingButItsTransform) {
  hkGeometry empty;
  hkGeometry degenerate =
      makeGeometry({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(2, 0, 0), hkVector4(1, 0, 0.00001f)},
                   {{0, 1, 2, 0}, {0, 1, 1, 0}, {0, 1, 3, 0}});
  Builder builder;
  KitRef<Mesh> mesh = buildCompressedMesh(builder, {&empty, &degenerate});
  EXPECT_EQ(mesh->m_chunks.getSize(), 0);
  EXPECT_EQ(mesh->m_bigTriangles.getSize(), 0);
  EXPECT_EQ(mesh->m_bigVertices.getSize(), 0);
  // Each geometry still adds its transform even when it contributes no triangles.
  EXPECT_EQ(mesh->m_transforms.getSize(), 2);
  ASSERT_EQ(builder.getSubparts().getSize(), 2);
  for (const Builder::SubpartRecord& r : builder.getSubparts()) {
    EXPECT_EQ(r.m_numChunks, 0);
    EXPECT_EQ(r.m_numBigTriangles, 0);
    EXPECT_EQ(r.m_instanceCount, 1);
  }
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(bits(mesh->m_bounds.m_min(i)), 0x7F7FFFEEu);
    EXPECT_EQ(bits(mesh->m_bounds.m_max(i)), 0xFF7FFFEEu);
  }
  // With nothing stored, no limit can be exceeded.
  EXPECT_EQ(builder.getLimitsResult(), Mesh::LIMITS_OK);
}

struct WidthCase {
  float width;
  bool big;
};

TEST(CompressedMeshBuilder, TrianglesWiderThanTheChunkRangeBecomeBig) {
  // The chunk range boundary lies between 65.533 and 65.535, so the first two cases pin it down
  // from both sides.
  const WidthCase cases[] = {{65.533f, false}, {65.535f, true}, {70.0f, true}, {1.0f, false}};
  for (const WidthCase& c : cases) {
    for (int axis = 0; axis < 3; ++axis) {
      hkVector4 far(10, 10, 10);
      // The triangle spans c.width along the tested axis and 1 along the next axis, so only the
      // tested axis can push it past the range.
      far(axis) = c.width + 10;
      hkVector4 side(10, 10, 10);
      side((axis + 1) % 3) = 11;
      hkGeometry g = makeGeometry({hkVector4(10, 10, 10), far, side}, {{0, 1, 2, 5}});
      Builder builder;
      KitRef<Mesh> mesh = buildCompressedMesh(builder, {&g});
      EXPECT_EQ(mesh->m_bigTriangles.getSize(), c.big ? 1 : 0) << c.width << " axis " << axis;
      EXPECT_EQ(mesh->m_chunks.getSize(), c.big ? 0 : 1) << c.width << " axis " << axis;
      if (c.big) {
        const Mesh::BigTriangle& t = mesh->m_bigTriangles[0];
        EXPECT_EQ(t.m_material, 5u);
        EXPECT_EQ(t.m_weldingInfo, 0);
        EXPECT_EQ(t.m_transformIndex, 0);
        // Big vertices are stored snapped, so their w has the grid scale applied.
        EXPECT_EQ(bits(mesh->m_bigVertices[t.m_a].w), kSnapW);
        // Bounds: min w 1 with only big triangles, max w 1.
        EXPECT_EQ(mesh->m_bounds.m_min.w, 1.0f);
        EXPECT_EQ(mesh->m_bounds.m_max.w, 1.0f);
        // The minimum along the tested axis comes from the shared corner at 10.
        EXPECT_EQ(mesh->m_bounds.m_min(axis), 10.0f);
      } else {
        EXPECT_EQ(mesh->m_chunks[0].m_transformIndex, 0);
        EXPECT_EQ(mesh->m_chunks[0].m_materialInfo, 5u);
        // When only a chunk is stored, the w lanes of the bounds are 0 on both sides.
        EXPECT_EQ(mesh->m_bounds.m_min.w, 0.0f);
        EXPECT_EQ(mesh->m_bounds.m_max.w, 0.0f);
      }
    }
  }
}

// Triangle 0 (A, C, B) with its edge A-B along (3, 1.5); vertex 3 lies 0.0005 off the middle of
// that edge and is shared by two triangles above it.
hkGeometry junctionGeometry() {
  return makeGeometry({hkVector4(0, 0, 0), hkVector4(3, 1.5f, 0), hkVector4(2, -1, 0),
                       hkVector4(1.5f, 0.7505f, 0), hkVector4(0, 2, 0), hkVector4(3, 3, 0)},
                      {{0, 2, 1, 1}, {0, 3, 4, 2}, {3, 1, 5, 2}, {3, 5, 4, 2}});
}

TEST(CompressedMeshBuilder, TJunctionVertexIsProjectedAndItsTrianglesBecomeBig) {
  hkGeometry g = junctionGeometry();
  Builder builder;
  KitRef<Mesh> mesh = buildCompressedMesh(builder, {&g});

  // Vertex 3 is recorded once, against triangle 0, as lying on that triangle's C-A edge.
  ASSERT_EQ(builder.getTJunctions().getSize(), 1);
  const TJunctionRecord& r = builder.getTJunctions()[0];
  EXPECT_EQ(r.m_vertexIndex, 3);
  EXPECT_EQ(r.m_triangleIndex, 0);
  EXPECT_EQ(r.m_kind, TJunctionRecord::KIND_EDGE_CA);
  // The record now holds the vertex snapped to (1.5, 0.751), then moved onto the edge at its
  // distance ratio from the edge's start, and the snapped corners.
  EXPECT_NEAR(r.m_position.y, 0.5f * r.m_position.x, 1e-6f);
  EXPECT_NEAR(r.m_position.x, 1.5f, 1e-3f);
  EXPECT_EQ(bits(r.m_position.w), kSnapW);
  EXPECT_EQ(bits(r.m_cornerC.w), kSnapW);

  // Triangle 0 stays in a chunk without the junction vertex; the three others are big.
  ASSERT_EQ(mesh->m_chunks.getSize(), 1);
  EXPECT_EQ(mesh->m_chunks[0].getNumVertices(), 5);
  EXPECT_EQ(mesh->m_chunks[0].m_indices.getSize(), 3);
  EXPECT_EQ(mesh->m_chunks[0].m_materialInfo, 1u);
  ASSERT_EQ(mesh->m_bigTriangles.getSize(), 3);
  // The three big triangles use vertices 0, 1, 3, 4 and 5, so 5 big vertices.
  EXPECT_EQ(mesh->m_bigVertices.getSize(), 5);  // shared corners stored once
  bool found = false;
  // The projected position recorded for the junction is the exact vertex the big triangles use.
  for (const hkVector4& v : mesh->m_bigVertices) found |= v.equals4(r.m_position);
  EXPECT_TRUE(found);
  for (const Mesh::BigTriangle& t : mesh->m_bigTriangles) EXPECT_EQ(t.m_material, 2u);

  // Without the repair the vertex is only snapped and nothing is big.
  Builder plain;
  // With the repair switched off, no junction is recorded and every triangle stays small.
  plain.m_fixTJunctions = false;
  mesh = buildCompressedMesh(plain, {&g});
  EXPECT_EQ(plain.getTJunctions().getSize(), 0);
  EXPECT_EQ(mesh->m_bigTriangles.getSize(), 0);
}

TEST(CompressedMeshBuilder, FaceJunctionVertexLandsOnThePlane) {
  // Vertex 3 hovers 0.00008 above the face of triangle 0 and becomes a corner of big triangles.
  hkGeometry g = makeGeometry({hkVector4(0, 0, 0.2f), hkVector4(4, 0, 0.6f), hkVector4(0, 4, 0.2f),
                               hkVector4(1, 1, 0.30008f), hkVector4(1, 1, 3), hkVector4(2, 1, 3)},
                              {{0, 1, 2, 0}, {3, 4, 5, 0}});
  Builder builder;
  KitRef<Mesh> mesh = buildCompressedMesh(builder, {&g});
  ASSERT_EQ(builder.getTJunctions().getSize(), 1);
  EXPECT_EQ(builder.getTJunctions()[0].m_kind, TJunctionRecord::KIND_FACE);
  const hkVector4 p = builder.getTJunctions()[0].m_position;
  EXPECT_NEAR(p.z, 0.2f + 0.1f * p.x, 2e-6f);
  // Only the triangle that uses the junction vertex becomes big; triangle 0 stays in a chunk.
  EXPECT_EQ(mesh->m_bigTriangles.getSize(), 1);
  EXPECT_EQ(mesh->m_chunks.getSize(), 1);
}

TEST(CompressedMeshBuilder, AllTrianglesBigLeavesAChunkWithoutTriangles) {
  // Each triangle has a corner on the other's edge, so both become big; the four other vertices
  // still fit one chunk, which gets no material and no keys.
  hkGeometry g = makeGeometry({hkVector4(0, 0, 0), hkVector4(2, 0, 0), hkVector4(0, 2, 0), hkVector4(1, 0, 0),
                               hkVector4(3, 0, 0), hkVector4(2, 0, 1)},
                              {{0, 1, 2, 4}, {3, 4, 5, 4}});
  Builder builder;
  KitRef<Mesh> mesh = buildCompressedMesh(builder, {&g});
  EXPECT_EQ(builder.getTJunctions().getSize(), 2);
  EXPECT_EQ(mesh->m_bigTriangles.getSize(), 2);
  ASSERT_EQ(mesh->m_chunks.getSize(), 1);
  // The chunk keeps the 6 vertices minus the 2 junction vertices.
  EXPECT_EQ(mesh->m_chunks[0].getNumVertices(), 4);
  EXPECT_TRUE(mesh->m_chunks[0].m_indices.isEmpty());
  // With no triangles, the chunk's material is left at the all-ones value.
  EXPECT_EQ(mesh->m_chunks[0].m_materialInfo, 0xFFFFFFFFu);
  // Only the two big triangles yield keys, since the chunk has no triangles.
  EXPECT_EQ(decodeAll(*mesh).size(), 2u);
}

TEST(CompressedMeshBuilder, BigVerticesAreSharedOnlyWhenEqualInAllFourLanes) {
  hkArray<hkVector4> vertices;
  // The vertex is returned by index: an existing vertex with equal lanes gives its index,
  // otherwise the vertex is appended and its new index returned.
  EXPECT_EQ(Builder::findOrAddVertex(vertices, hkVector4(1, 2, 3, 4)), 0);
  // A difference in the w lane alone is enough to make a new vertex.
  EXPECT_EQ(Builder::findOrAddVertex(vertices, hkVector4(1, 2, 3, 5)), 1);
  EXPECT_EQ(Builder::findOrAddVertex(vertices, hkVector4(1, 2, 3, 4)), 0);
  EXPECT_EQ(Builder::findOrAddVertex(vertices, hkVector4(-0.0f, 2, 3, 4)), 2);
  EXPECT_EQ(Builder::findOrAddVertex(vertices, hkVector4(0.0f, 2, 3, 4)), 2);  // -0 equals +0

  // The constant-time lookup answers exactly as the scan, including for vertices appended behind
  // its back, signed zeros and NaN (which equals nothing).
  std::mt19937 rng(7);
  const float values[] = {0.0f, -0.0f, 1.0f, 2.5f, std::nanf("")};
  hkArray<hkVector4> scanned, looked;
  ExactVertexLookup lookup;
  for (int i = 0; i < 3000; ++i) {
    // Each lane draws from a short list of values, so repeats are frequent; NaN appears only in x.
    hkVector4 p(values[rng() % 5], values[rng() % 4], values[rng() % 4], values[rng() % 3]);
    // Every 97th vertex is pushed straight into both arrays, so the lookup must also find vertices
    // it never indexed itself.
    if (i % 97 == 0) {
      scanned.pushBack(p);
      looked.pushBack(p);
      continue;
    }
    // ASSERT stops at the first step where the two answers differ, and the index is printed.
    ASSERT_EQ(lookup.findOrAdd(looked, p), Builder::findOrAddVertex(scanned, p)) << i;
  }
  EXPECT_EQ(looked.getSize(), scanned.getSize());

  // Two big triangles sharing an edge share its two big vertices.
  hkGeometry g =
      makeGeometry({hkVector4(0, 0, 0), hkVector4(100, 0, 0), hkVector4(0, 100, 0), hkVector4(100, 100, 0)},
                   {{0, 1, 2, 0}, {2, 1, 3, 0}});
  Builder builder;
  KitRef<Mesh> mesh = buildCompressedMesh(builder, {&g});
  EXPECT_EQ(mesh->m_bigTriangles.getSize(), 2);
  // The two triangles have six corners, but the two on the shared edge are stored once, leaving 4.
  EXPECT_EQ(mesh->m_bigVertices.getSize(), 4);
}

TEST(CompressedMeshBuilder, LaterSubpartsAndInstancesNumberAfterEarlierRecords) {
  hkGeometry big =
      makeGeometry({hkVector4(0, 0, 0), hkVector4(100, 0, 0), hkVector4(0, 100, 0)}, {{0, 1, 2, 0}});
  hkGeometry small =
      makeGeometry({hkVector4(0, 0, 0), hkVector4(1, 0, 0), hkVector4(0, 1, 0)}, {{0, 1, 2, 1}});
  Builder builder;
  KitRef<Mesh> mesh = builder.startCompressedMesh(0.001f, Mesh::MATERIAL_SINGLE_VALUE_PER_CHUNK, 17);
  // Both passes add the same big triangle and the same small triangle, so the second subpart must
  // number its records after the first.
  for (const hkGeometry* g : {&big, &big}) {
    const int s = builder.openSubpart(mesh.get());
    builder.addSubpartGeometry(*g, hkTransform::getIdentity(), mesh.get());
    builder.addSubpartGeometry(small, hkTransform::getIdentity(), mesh.get());
    builder.closeSubpart(mesh.get());
    builder.placeSubpartInstance(s, hkTransform::getIdentity(), mesh.get(), nullptr);
  }
  ASSERT_EQ(mesh->m_bigTriangles.getSize(), 2);
  EXPECT_EQ(mesh->m_bigTriangles[1].m_a, 3);  // after the first subpart's three big vertices
  // The second placement adds the second transform, and both its big triangle and its chunk point
  // to it.
  EXPECT_EQ(mesh->m_bigTriangles[1].m_transformIndex, 1);
  EXPECT_EQ(mesh->m_chunks[1].m_transformIndex, 1);
  EXPECT_EQ(builder.getSubparts()[1].m_firstChunk, 1);
  EXPECT_EQ(builder.getSubparts()[1].m_numChunks, 1);
  EXPECT_EQ(builder.getSubparts()[1].m_firstBigTriangle, 1);

  // Placing subpart 0 again, moved by 10 along x: instance records and bounds under the move.
  hkTransform moved;
  moved.setIdentity();
  moved.getTranslation().set(10, 0, 0);
  builder.placeSubpartInstance(0, moved, mesh.get(), nullptr);
  EXPECT_EQ(mesh->m_transforms.getSize(), 3);
  ASSERT_EQ(mesh->m_chunks.getSize(), 3);
  const Mesh::Chunk& copy = mesh->m_chunks[2];
  // The placement copy is a reference to chunk 0 with its own transform and no vertex or index
  // data.
  EXPECT_EQ(copy.m_reference, 0);
  EXPECT_EQ(copy.m_transformIndex, 2);
  EXPECT_TRUE(copy.m_vertices.isEmpty() && copy.m_indices.isEmpty());
  ASSERT_EQ(mesh->m_bigTriangles.getSize(), 3);
  // The copied big triangle reuses the stored vertex indices rather than adding new big vertices.
  EXPECT_EQ(mesh->m_bigTriangles[2].m_a, mesh->m_bigTriangles[0].m_a);
  EXPECT_EQ(mesh->m_bigTriangles[2].m_transformIndex, 2);
  EXPECT_FLOAT_EQ(mesh->m_bounds.m_max.x, 110.0f);  // the snapped 100 lies one ulp above
  EXPECT_EQ(mesh->m_bounds.m_min.x, 0.0f);
  EXPECT_EQ(builder.getSubparts()[0].m_instanceCount, 2);
  // Three chunks with one triangle each plus three big triangles give six keys.
  EXPECT_EQ(decodeAll(*mesh).size(), 6u);
}

TEST(CompressedMeshBuilder, MeshBeyondTheBigVertexLimitIsReported) {
  // 22000 separate big triangles: 66000 big vertices, past the 16-bit corner numbers.
  hkGeometry g;
  // Each triangle spans 100 in y and z, so it is big, and its x values differ for every i, so no
  // two triangles share a vertex.
  for (int i = 0; i < 22000; ++i) {
    const float x = float(i);
    const int base = g.m_vertices.getSize();
    g.m_vertices.pushBack(hkVector4(x, 0, 0));
    g.m_vertices.pushBack(hkVector4(x + 0.5f, 100, 0));
    g.m_vertices.pushBack(hkVector4(x, 0, 100));
    g.m_triangles.expandOne().set(base, base + 1, base + 2, 0);
  }
  ReportCapture reports;
  Builder builder;
  builder.m_fixTJunctions = false;
  KitRef<Mesh> mesh = buildCompressedMesh(builder, {&g});
  // Three vertices per triangle: 3 × 22000 = 66000.
  EXPECT_EQ(mesh->m_bigVertices.getSize(), 66000);
  EXPECT_EQ(builder.getLimitsResult(), Mesh::LIMIT_BIG_VERTICES);
  ASSERT_EQ(reports.texts().size(), 1u);
  EXPECT_NE(reports.texts()[0].find("too many big vertices"), std::string::npos);

  // Within the limit nothing is reported.
  g.m_triangles.setSize(21000);
  Builder fits;
  fits.m_fixTJunctions = false;
  mesh = buildCompressedMesh(fits, {&g});
  EXPECT_EQ(fits.getLimitsResult(), Mesh::LIMITS_OK);
  // The count is unchanged, so the build within the limit emitted no new report.
  EXPECT_EQ(reports.texts().size(), 1u);
}

}  // namespace
