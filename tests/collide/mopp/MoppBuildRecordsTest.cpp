/*
 * Checks the fixed data the MOPP build starts from, using tests that share no state. Compile-time
 * checks require records and nodes to be trivial types that can live in raw work-buffer memory.
 * They also fix the base classes of the mediator, splitter and assembler. At run time the cut
 * direction table is compared bit for bit, then the defaults of the splitter, cost weight,
 * assembler and chunking settings, and finally how tree nodes reset their work fields and cast
 * between kinds.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <type_traits>

#include "FloatBits.h"
#include "collide/mopp/MoppAssemblerSettings.h"
#include "collide/mopp/MoppChunkingSettings.h"
#include "collide/mopp/MoppCostWeights.h"
#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/MoppSplitterSettings.h"
#include "collide/mopp/MoppTreeNode.h"
#include "collide/mopp/hkpMoppAssembler.h"
#include "collide/mopp/hkpMoppMediator.h"
#include "collide/mopp/hkpMoppSplitter.h"

namespace {

// The work buffer hands out raw memory as records and nodes.
static_assert(std::is_trivial<MoppPrimitiveRecord>::value, "records live in raw work-buffer memory");
static_assert(std::is_trivial<MoppSplitNode>::value, "nodes live in raw work-buffer memory");
static_assert(std::is_trivial<MoppTerminalNode>::value, "nodes live in raw work-buffer memory");
static_assert(std::is_abstract<hkpMoppMediator>::value &&
                  std::is_base_of<hkReferencedObject, hkpMoppMediator>::value,
              "");
static_assert(std::is_base_of<hkpMoppNodeMgr, hkpMoppSplitter>::value &&
                  std::is_abstract<hkpMoppSplitter>::value,
              "");
static_assert(std::is_abstract<hkpMoppAssembler>::value &&
                  std::is_base_of<hkReferencedObject, hkpMoppAssembler>::value,
              "");

using tess_test::bits;

// Normals are compared by bit pattern, so a component off by one ulp or a nonzero w fails; each
// entry's index must equal its position in the table.
TEST(MoppCutDirection, TableIsNormalisedInSinglePrecision) {
  MoppCutDirection table[MoppCutDirection::TABLE_SIZE];
  MoppCutDirection::fillTable(table);
  const float r2 = 0.70710677f, r3 = 0.57735026f;
  // These asserts pin the literals' single-precision bits, so the expected rows cannot drift with
  // how the decimal text is rounded.
  ASSERT_EQ(bits(r2), 0x3F3504F3u);
  ASSERT_EQ(bits(r3), 0x3F13CD3Au);
  struct Row {
    float x, y, z, cost;
  } expected[MoppCutDirection::TABLE_SIZE] = {
      {1, 0, 0, 0},          {0, 1, 0, 0},       {0, 0, 1, 0},         {0, r2, r2, 0.2f},
      {r2, 0, r2, 0.2f},     {r2, r2, 0, 0.2f},  {0, r2, -r2, 0.25f},  {r2, 0, -r2, 0.25f},
      {r2, -r2, 0, 0.25f},   {r3, r3, r3, 0.3f}, {r3, r3, -r3, 0.32f}, {r3, -r3, r3, 0.32f},
      {r3, -r3, -r3, 0.34f},
  };
  for (int i = 0; i < MoppCutDirection::TABLE_SIZE; ++i) {
    const MoppCutDirection& d = table[i];
    EXPECT_EQ(bits(d.m_normal.x), bits(expected[i].x)) << i;
    EXPECT_EQ(bits(d.m_normal.y), bits(expected[i].y)) << i;
    EXPECT_EQ(bits(d.m_normal.z), bits(expected[i].z)) << i;
    EXPECT_EQ(bits(d.m_normal.w), 0u) << i;
    EXPECT_EQ(d.m_cost, expected[i].cost) << i;
    EXPECT_EQ(d.m_index, i);
  }
  // A zero vector normalises to zero rather than to non-finite components.
  EXPECT_TRUE(MoppCutDirection::normalized(hkVector4(0, 0, 0)).equals4(hkVector4(0, 0, 0)));
}

// In what is checked here, landscape and indoor defaults differ only in tolerance and straddler
// limit; the other fields match.
TEST(MoppBuildRecords, DefaultsByRecordAndMeshType) {
  const MoppSplitterSettings land = MoppSplitterSettings::forMeshType(HK_MOPP_MT_LANDSCAPE);
  const MoppSplitterSettings indoor = MoppSplitterSettings::forMeshType(HK_MOPP_MT_INDOOR);
  EXPECT_EQ(land.m_meshTypeTolerance, 0.2f);
  EXPECT_EQ(indoor.m_meshTypeTolerance, 0.05f);
  EXPECT_EQ(land.m_maxStraddlers, 10);
  EXPECT_EQ(indoor.m_maxStraddlers, 30);
  for (const MoppSplitterSettings& s : {land, indoor}) {
    EXPECT_EQ(s.m_spareBudget, 1000);
    EXPECT_EQ(s.m_candidateWindow, 5);
    EXPECT_EQ(s.m_windowedSearch, 5);
    EXPECT_TRUE(s.m_interleavedBuilding);
  }

  const MoppCostWeights w;
  // Compared exactly: the five default weights must add to 5.0 in float, however they are divided.
  EXPECT_EQ(
      w.m_splitWeight + w.m_overlapWeight + w.m_balanceWeight + w.m_cutPositionWeight + w.m_keySpanWeight,
      5.0f);
  EXPECT_EQ(w.m_shallowExtentClamp, 0.5f);

  const MoppAssemblerSettings a;
  EXPECT_EQ(a.m_nodeRelativeTolerance, 0.5f);
  EXPECT_EQ(a.m_nodeAbsoluteTolerance, 0.2f);
  EXPECT_EQ(a.m_triangleTolerance, 1.0f);
  EXPECT_TRUE(a.m_triangleAxisTolerance.equals4(hkVector4(0.2f, 0.2f, 0.05f, 0.0f)));
  EXPECT_EQ(a.m_emitDepthStep, 5);
  EXPECT_TRUE(a.m_interleavedBuilding);

  const MoppChunkingSettings c;
  EXPECT_EQ(c.m_maxChunkSize, 512);
  EXPECT_EQ(c.m_safetyMargin, 20);
  EXPECT_EQ(c.m_terminalCompressor, nullptr);
}

TEST(MoppTreeNode, ResetKeepsCoversAndKindsCastSafely) {
  MoppSplitNode split;
  // The 0x5A fill makes every untouched 32-bit field read 0x5A5A5A5A, so the checks can tell
  // fields the reset wrote from fields it left alone.
  std::memset(&split, 0x5A, sizeof split);
  split.m_isTerminal = false;
  split.resetWorkFields();
  EXPECT_EQ(split.m_emitted, 0);
  EXPECT_EQ(split.m_rescale, 0);
  EXPECT_EQ(split.m_doubleCut[0] | split.m_doubleCut[1] | split.m_doubleCut[2], 0);
  EXPECT_EQ(split.m_chunkIndex, -1);
  EXPECT_EQ(split.m_codePosition, -1);
  // The cover bounds are not work fields: they still hold the fill pattern after the reset.
  EXPECT_EQ(split.m_coverMin[2], 0x5A5A5A5A);
  EXPECT_EQ(split.m_coverMax[0], 0x5A5A5A5A);

  MoppTerminalNode terminal;
  terminal.m_isTerminal = true;
  terminal.m_extentY = {1.0f, 2.0f};
  MoppTreeNode* a = &split;
  MoppTreeNode* b = &terminal;
  // Each cast goes by m_isTerminal: the matching kind gives back the same address and the other
  // kind gives null.
  EXPECT_EQ(a->asSplit(), &split);
  EXPECT_EQ(a->asTerminal(), nullptr);
  EXPECT_EQ(b->asTerminal(), &terminal);
  EXPECT_EQ(b->asSplit(), nullptr);
  // Index 1 selects the Y extent, so this reads the value set in m_extentY.
  EXPECT_EQ(b->extent(1).m_max, 2.0f);
}

}  // namespace
