/*
 * Checks a MOPP tree shape over a hand-built chunked code and over null or empty codes.
 * makeChunkedCode turns the byte table into a code. That code is validated, with a disassembly
 * printed on failure, and then queried through queryKeysInAabb with boxes inside, across and
 * outside its domain. query copies the keys so that whole ordered lists can be compared. Further
 * tests cover the static clipping of a box to the code domain, including NaN and inverted results,
 * and the shape's reference counting and its passing of container and AABB calls to its child.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkpSimpleMeshShape.h"

namespace {

using Keys = std::vector<hkpShapeKey>;

// A chunked code over the domain [0, 16) on every axis (origin 0, scale 2^20: one world unit
// is 16 root-level steps). The root culls to [1, 15) and splits at x = 8.
//  x < 8: a 4-bit rescale to the cell at (1, 1, 1), culled to [1, 1.5), split at x = 1.25
//         into keys 0 and 1.
//  x >= 8: a chunk at byte 48 with terminal offset 256, split at y = 4:
//         y < 4: key 261 for z in [2, 3] (full 24-bit cut);
//         y >= 4: a 2-bit rescale to (8, 4, 0) and a diagonal cut (x-8)+(y-4)+z = 4.6875 into
//                 key 288 and, behind a 32-bit offset, key 0x10203.
const hkUint8 kChunkedCode[96] = {
    // chunk 0
    0x28, 0x10, 0xF0,              // 00 HK_MOPP_DOUBLE_CUT_Z 16 240
    0x27, 0x10, 0xF0,              // 03 HK_MOPP_DOUBLE_CUT_Y 16 240
    0x26, 0x10, 0xF0,              // 06 HK_MOPP_DOUBLE_CUT_X 16 240
    0x10, 0x80, 0x7F, 18,          // 09 HK_MOPP_SPLIT_X 128 127 -> 0D 1F
    0x04, 0x10, 0x10, 0x10,        // 0D HK_MOPP_SCALE4 16 16 16
    0x28, 0x00, 0x80,              // 11 HK_MOPP_DOUBLE_CUT_Z 0 128
    0x27, 0x00, 0x80,              // 14 HK_MOPP_DOUBLE_CUT_Y 0 128
    0x26, 0x00, 0x80,              // 17 HK_MOPP_DOUBLE_CUT_X 0 128
    0x20, 0x40, 0x01,              // 1A HK_MOPP_SINGLE_SPLIT_X 64 -> 1D 1E
    0x30,                          // 1D HK_MOPP_TERM4_0
    0x31,                          // 1E HK_MOPP_TERM4_1
    0x70, 0x00, 0x00, 0x00, 0x30,  // 1F HK_MOPP_JUMP_CHUNK32 -> 30
    0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD,
    // chunk 1
    0x60, 0x07,                                // 30 HK_MOPP_PROPERTY8_0 7
    0x0A, 0x01, 0x00,                          // 32 HK_MOPP_TERM_REOFFSET16 +256
    0x24, 0x40, 0x3F, 0x00, 0x00, 0x00, 0x08,  // 35 HK_MOPP_SPLIT_JUMP_Y 64 63 -> 3C 44
    0x2B, 0x20, 0x00, 0x00, 0x30, 0x00, 0x00,  // 3C HK_MOPP_DOUBLE_CUT24_Z 2^21 3*2^20
    0x35,                                      // 43 HK_MOPP_TERM4_5
    0x02, 0x80, 0x40, 0x00,                    // 44 HK_MOPP_SCALE2 128 64 0
    0x19, 0x64, 0x64, 0x02,                    // 48 HK_MOPP_SPLIT_XYZ 100 100 -> 4C 4E
    0x50, 0x20,                                // 4C HK_MOPP_TERM8 32
    0x0B, 0x00, 0x01, 0x00, 0x00,              // 4E HK_MOPP_TERM_REOFFSET32 =65536
    0x51, 0x02, 0x03,                          // 53 HK_MOPP_TERM16 515
    0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD};

// Sets the origin to (0, 0, 0) and the scale to 2^20 in the code info. The returned code carries
// one reference, which each test here releases with removeReference.
hkpMoppCode* makeChunkedCode() {
  hkpMoppCode::CodeInfo info;
  info.m_offset.set(0, 0, 0, 1048576.0f);
  return new hkpMoppCode(info, kChunkedCode, int(sizeof kChunkedCode),
                         hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
}

// Keeps the keys in the order the query reports them, so EXPECT_EQ against a std::vector checks
// order as well as content.
Keys query(const hkpMoppBvTreeShape& shape, const hkVector4& mn, const hkVector4& mx) {
  hkArray<hkpShapeKey> keys;
  shape.queryKeysInAabb(hkAabb(mn, mx), keys);
  return Keys(keys.begin(), keys.end());
}

TEST(hkpMoppBvTreeShape, ChunkedCodeAnswersBoxesInsideAcrossAndOutsideTheDomain) {
  hkpMoppCode* code = makeChunkedCode();
  const MoppValidationReport report = MoppCodeValidator::validate(*code);
  // Validating first stops the test on a malformed table before any query walks it, with the error
  // and a disassembly in the message. The validator also lists every key the code can reach.
  ASSERT_TRUE(report.ok()) << report.errorText() << MoppDisassembler::disassemble(*code);
  EXPECT_EQ(report.keys, Keys({0, 1, 261, 288, 0x10203}));

  // With no child shape, key queries only walk the code.
  hkpMoppBvTreeShape shape(nullptr, code);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    hkVector4 mn, mx;
    Keys expected;
  } cases[] = {
      {"left cell of the rescaled cluster", {1.05f, 1.05f, 1.05f}, {1.1f, 1.1f, 1.1f}, {0}},
      {"across the cluster's cut", {1.2f, 1.1f, 1.1f}, {1.3f, 1.2f, 1.2f}, {0, 1}},
      {"right cell of the cluster", {1.3f, 1.1f, 1.1f}, {1.4f, 1.2f, 1.2f}, {1}},
      {"x < 8 away from the cluster", {5, 5, 5}, {6, 6, 6}, {}},
      {"chunk 1, y < 4, inside the 24-bit slab", {9, 1, 2.5f}, {10, 2, 2.6f}, {261}},
      {"chunk 1, y < 4, above the 24-bit slab", {9, 1, 3.5f}, {10, 2, 3.6f}, {}},
      {"chunk 1, below the diagonal cut", {8.5f, 4.5f, 1.5f}, {8.6f, 4.6f, 1.6f}, {288}},
      {"chunk 1, beyond the diagonal cut", {10, 6, 3}, {10.2f, 6.2f, 3.2f}, {0x10203}},
      {"chunk 1, across the diagonal cut", {9, 5, 2}, {10, 6, 3}, {288, 0x10203}},
      {"larger than the domain", {-100, -100, -100}, {100, 100, 100}, {0, 1, 261, 288, 0x10203}},
      {"across the domain face", {14, 3, 2.2f}, {30, 3.5f, 2.4f}, {261}},
      {"wholly above the domain", {20, 20, 20}, {21, 21, 21}, {}},
      {"wholly below the domain", {-5, -5, -5}, {-4, -4, -4}, {}},
      {"outside on one axis only", {1.05f, 1.05f, 20}, {1.1f, 1.1f, 21}, {}},
      {"NaN coordinate", {nan, 1, 1}, {2, 2, 2}, {}},
  };
  // The expected lists follow the order in which the code reports keys, so a reordered walk fails
  // as well as a wrong key.
  for (const Case& c : cases) EXPECT_EQ(query(shape, c.mn, c.mx), c.expected) << c.what;
  // The stack shape still holds its own reference, so the code lives until the shape is destroyed
  // at the end of the scope.
  code->removeReference();
}

TEST(hkpMoppBvTreeShape, ClipsToTheCodeDomain) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A scale of 2^20 gives a domain of 2^24 / 2^20 = 16 units past the origin on each axis.
  const hkVector4 info(1, 2, 3, 1048576.0f);  // domain [origin, origin + 16)
  struct Case {
    const char* what;
    hkVector4 mn, mx;
    hkVector4 clippedMin, clippedMax;
  } cases[] = {
      {"inside: unchanged", {2, 3, 4, 0}, {5, 6, 7, 0}, {2, 3, 4, 1048576.0f}, {5, 6, 7, 0}},
      {"below and above: cut",
       {0, 1, 2, 0},
       {18, 19, 20, 2e6f},
       {1, 2, 3, 1048576.0f},
       {17, 18, 19, 1048592.0f}},
      {"on the bounds: kept", {1, 2, 3, 1048576.0f}, {17, 18, 19, 0}, {1, 2, 3, 1048576.0f}, {17, 18, 19, 0}},
      {"wholly above on x: inverted", {30, 3, 4, 0}, {40, 5, 6, 0}, {30, 3, 4, 1048576.0f}, {17, 5, 6, 0}},
      {"NaN passes through", {nan, 3, 4, 0}, {5, nan, 6, 0}, {nan, 3, 4, 1048576.0f}, {5, nan, 6, 0}},
  };
  auto same = [](float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; };
  for (const Case& c : cases) {
    hkAabb out;
    // The cases show that the w lane is clipped like x, y and z: min.w is raised to the info's w,
    // and max.w is lowered to w + 16, so 2e6 becomes 1048592. Only min is raised and only max is
    // lowered, so a box wholly above the domain comes back with min > max. NaN lanes pass through
    // unchanged.
    hkMoppBvTreeShapeBase::clipToCodeDomain(info, hkAabb(c.mn, c.mx), out);
    for (int i = 0; i < 4; ++i) {
      EXPECT_TRUE(same(out.m_min(i), c.clippedMin(i))) << c.what << " min " << i << " " << out.m_min(i);
      EXPECT_TRUE(same(out.m_max(i), c.clippedMax(i))) << c.what << " max " << i << " " << out.m_max(i);
    }
  }

  // With the builder's scale 254 * 65536 / m the domain ends at origin + m * 256 / 254.
  const float m = 10.0f;
  // Worked example: m = 10 gives a scale of 254 / 10 * 65536, so 2^24 / scale = 2560 / 254 ≈
  // 10.0787 and the clipped max x is about 11.0787.
  const hkVector4 built(1, 2, 3, float((254.0 / m) * 65536.0));
  hkAabb out;
  hkMoppBvTreeShapeBase::clipToCodeDomain(built, hkAabb(hkVector4(0, 0, 0), hkVector4(1e6f, 1e6f, 1e6f)),
                                          out);
  EXPECT_NEAR(out.m_max.x, 1 + m * 256 / 254, 1e-5);
  EXPECT_NEAR(out.m_max.z, 3 + m * 256 / 254, 1e-5);
}

TEST(hkpMoppBvTreeShape, HoldsReferencesAndPassesContainerCallsToTheChild) {
  hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape();
  mesh->m_vertices.pushBack(hkVector4(0, 0, 0));
  mesh->m_vertices.pushBack(hkVector4(1, 0, 0));
  mesh->m_vertices.pushBack(hkVector4(0, 1, 0));
  mesh->m_triangles.expandOne() = {0, 1, 2, 0};
  hkpMoppCode* code = makeChunkedCode();

  // Constructing the shape takes one reference to the mesh and one to the code, raising each count
  // from 1 to 2. It also points m_moppData at the code's bytes and copies the code info. Removing
  // the shape's only reference gives both references back.
  hkpMoppBvTreeShape* shape = new hkpMoppBvTreeShape(mesh, code);
  EXPECT_EQ(shape->getType(), HK_SHAPE_MOPP);
  EXPECT_EQ(shape->m_bvTreeType, hkpBvTreeShape::BVTREE_MOPP);
  EXPECT_EQ(shape->m_userData, 0u);
  EXPECT_EQ(shape->getReferenceCount(), 1);
  EXPECT_EQ(mesh->getReferenceCount(), 2);
  EXPECT_EQ(code->getReferenceCount(), 2);
  EXPECT_EQ(shape->m_code.get(), code);
  EXPECT_EQ(shape->m_moppData, code->m_data.getData());
  EXPECT_EQ(shape->m_moppDataSize, 96u);
  EXPECT_TRUE(shape->m_codeInfoCopy.equals4(code->m_info.m_offset));
  EXPECT_EQ(shape->getContainer(), mesh->getContainer());
  EXPECT_FALSE(shape->isConvex());

  hkAabb fromShape, fromMesh;
  // For the same transform and tolerance, the shape's AABB must equal its child's.
  shape->getAabb(hkTransform::getIdentity(), 0.5f, fromShape);
  mesh->getAabb(hkTransform::getIdentity(), 0.5f, fromMesh);
  EXPECT_TRUE(fromShape.m_min.equals4(fromMesh.m_min) && fromShape.m_max.equals4(fromMesh.m_max));

  shape->removeReference();
  EXPECT_EQ(mesh->getReferenceCount(), 1);
  EXPECT_EQ(code->getReferenceCount(), 1);
  mesh->removeReference();
  code->removeReference();
}

// A null code leaves the data null, the size 0 and the container null. With a null child, getAabb
// gives an empty box. A box of ±1e30 finds no keys from either shape.
TEST(hkpMoppBvTreeShape, NullOrEmptyCodeAnswersNoKeys) {
  hkpMoppCode* empty = new hkpMoppCode();
  hkpMoppBvTreeShape withEmpty(nullptr, empty);
  hkpMoppBvTreeShape withNull(nullptr, nullptr);
  EXPECT_EQ(withNull.m_moppData, nullptr);
  EXPECT_EQ(withNull.m_moppDataSize, 0u);
  EXPECT_EQ(withNull.getContainer(), nullptr);
  hkAabb box;
  withNull.getAabb(hkTransform::getIdentity(), 0, box);
  EXPECT_TRUE(box.isEmpty());
  const hkVector4 mn(-1e30f, -1e30f, -1e30f), mx(1e30f, 1e30f, 1e30f);
  EXPECT_EQ(query(withEmpty, mn, mx), Keys());
  EXPECT_EQ(query(withNull, mn, mx), Keys());
  // withEmpty keeps its own reference to the empty code until it is destroyed.
  empty->removeReference();
}

}  // namespace
