#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"
#include "MoppTestTree.h"
#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/hkpMoppCommands.h"
#include "collide/mopp/hkpMoppDefaultAssembler.h"

namespace {

using mopp_test::AssembledCode;
using mopp_test::Box;
using mopp_test::MoppTestTree;
using Bytes = std::vector<hkUint8>;

Box box(hkUint32 key, float x0, float y0, float z0, float x1, float y1, float z1) {
  return Box{key, {x0, y0, z0}, {x1, y1, z1}};
}

Bytes bytesOf(const AssembledCode& code) {
  return Bytes(code.bytes(), code.bytes() + code.size());
}

std::string listing(const AssembledCode& code) {
  return MoppDisassembler::disassemble(*code.code);
}

MoppValidationReport validate(const AssembledCode& code) {
  MoppValidationReport report = MoppCodeValidator::validate(*code.code);
  EXPECT_TRUE(report.ok()) << report.errorText() << "\n" << listing(code);
  return report;
}

// Opcodes of the instructions reached from byte 0, in address order.
std::vector<int> opcodes(const AssembledCode& code) {
  std::vector<int> ops;
  for (const MoppWalkedInstruction& in : MoppCodeValidator::validate(*code.code).instructions)
    ops.push_back(code.bytes()[in.address]);
  return ops;
}

int countOpcodes(const AssembledCode& code, int first, int last) {
  std::vector<int> ops = opcodes(code);
  return int(std::count_if(ops.begin(), ops.end(), [&](int op) { return op >= first && op <= last; }));
}

// Address of the first split instruction on the root path (after rescales, cuts and offsets).
int rootSplitAddress(const AssembledCode& code) {
  int address = 0;
  for (;;) {
    const hkUint8 op = code.bytes()[address];
    if (op >= HK_MOPP_SPLIT_X && op <= HK_MOPP_SPLIT_JUMP_Z) return address;
    address += MoppInstructionTable::info(op).length;
  }
}

TEST(hkpMoppDefaultAssembler, OneTerminalIsDoubleCutsThenTheKeyThenPadding) {
  MoppTestTree tree;
  AssembledCode code;
  mopp_test::assemble(tree.terminal(box(5, 0, 0, 0, 1, 1, 1)), code);
  // The box spans the whole root level: bytes 0 and 255 on every axis.
  const Bytes expected = {HK_MOPP_DOUBLE_CUT_Z,
                          0x00,
                          0xFF,
                          HK_MOPP_DOUBLE_CUT_Y,
                          0x00,
                          0xFF,
                          HK_MOPP_DOUBLE_CUT_X,
                          0x00,
                          0xFF,
                          HK_MOPP_TERM4_0 + 5,
                          0xCD,
                          0xCD,
                          0xCD,
                          0xCD,
                          0xCD,
                          0xCD};
  EXPECT_EQ(bytesOf(code), expected) << listing(code);
  EXPECT_EQ(code.chunkCount, 1);
}

TEST(hkpMoppDefaultAssembler, TwoTerminalsSplitOnX) {
  MoppTestTree tree;
  MoppTreeNode* root =
      tree.split(0, tree.terminal(box(0, 0, 0, 0, 0.4f, 1, 1)), tree.terminal(box(1, 0.6f, 0, 0, 1, 1, 1)));
  AssembledCode code;
  mopp_test::assemble(root, code);
  // The children's double cuts move up to the root; 0.6 and 0.4 of 254 * 65536 units give the
  // root-level bytes 152 (child1's lower bound) and 101 + 1 (one past child0's upper bound).
  const Bytes expected = {HK_MOPP_DOUBLE_CUT_Z,
                          0x00,
                          0xFF,
                          HK_MOPP_DOUBLE_CUT_Y,
                          0x00,
                          0xFF,
                          HK_MOPP_DOUBLE_CUT_X,
                          0x00,
                          0xFF,
                          HK_MOPP_SPLIT_X,
                          102,
                          152,
                          0x01,
                          0x30,
                          0x31,
                          0xCD};
  EXPECT_EQ(bytesOf(code), expected) << listing(code);

  struct Query {
    float min[3], max[3];
    std::vector<hkUint32> keys;
  } queries[] = {
      {{0.1f, 0.5f, 0.5f}, {0.3f, 0.6f, 0.6f}, {0}},
      {{0.7f, 0.5f, 0.5f}, {0.9f, 0.6f, 0.6f}, {1}},
      {{0.45f, 0.5f, 0.5f}, {0.55f, 0.6f, 0.6f}, {}},
      {{0.3f, 0.5f, 0.5f}, {0.7f, 0.6f, 0.6f}, {0, 1}},
  };
  for (const Query& q : queries) EXPECT_EQ(mopp_test::query(code.code, q.min, q.max), q.keys);
}

TEST(hkpMoppDefaultAssembler, CodeInfoIsTheRootCornerAndTheScaleOfItsLongestSide) {
  struct Case {
    Box root;
  } cases[] = {
      {box(0, 0, 0, 0, 1, 1, 1)},
      {box(0, -3.25f, 10.5f, 7.0f, 4.75f, 13.0f, 7.5f)},
      {box(0, 100.1f, -0.3f, -2000.7f, 100.2f, -0.2f, 123.4f)},
      {box(0, 1e-3f, 2e-3f, 3e-3f, 1.1e-3f, 2.7e-3f, 3.05e-3f)},
  };
  for (const Case& c : cases) {
    MoppTestTree tree;
    AssembledCode code;
    mopp_test::assemble(tree.terminal(c.root), code);
    float m = 0.0f;
    for (int i = 0; i < 3; ++i) m = std::max(m, float(double(c.root.max[i]) - double(c.root.min[i])));
    const float scale = float(254.0 / double(m) * 65536.0);
    const hkVector4& offset = code.code->m_info.m_offset;
    EXPECT_EQ(offset.x, c.root.min[0]);
    EXPECT_EQ(offset.y, c.root.min[1]);
    EXPECT_EQ(offset.z, c.root.min[2]);
    EXPECT_EQ(offset.w, scale);
  }
}

TEST(hkpMoppDefaultAssembler, TerminalWidthFollowsTheKey) {
  struct Case {
    hkUint32 key;
    Bytes terminal;
  } cases[] = {
      {0, {HK_MOPP_TERM4_0}},
      {31, {HK_MOPP_TERM4_1F}},
      {32, {HK_MOPP_TERM8, 32}},
      {255, {HK_MOPP_TERM8, 255}},
      {256, {HK_MOPP_TERM16, 0x01, 0x00}},
      {65535, {HK_MOPP_TERM16, 0xFF, 0xFF}},
      {65536, {HK_MOPP_TERM24, 0x01, 0x00, 0x00}},
      {0xFFFFFF, {HK_MOPP_TERM24, 0xFF, 0xFF, 0xFF}},
      {0x1000000, {HK_MOPP_TERM32, 0x01, 0x00, 0x00, 0x00}},
      {0xFFFFFFFE, {HK_MOPP_TERM32, 0xFF, 0xFF, 0xFF, 0xFE}},
  };
  for (const Case& c : cases) {
    MoppTestTree tree;
    AssembledCode code;
    mopp_test::assemble(tree.terminal(box(c.key, 0, 0, 0, 1, 1, 1)), code);
    const Bytes all = bytesOf(code);
    EXPECT_EQ(Bytes(all.begin() + 9, all.begin() + 9 + c.terminal.size()), c.terminal) << c.key;
    const float lo[3] = {0.5f, 0.5f, 0.5f}, hi[3] = {0.6f, 0.6f, 0.6f};
    EXPECT_EQ(mopp_test::query(code.code, lo, hi), std::vector<hkUint32>{c.key});
  }
}

}  // namespace
