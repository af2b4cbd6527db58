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
using mopp_test::KeyedBox;
using mopp_test::MoppTestTree;
using Bytes = std::vector<hkUint8>;

KeyedBox box(hkUint32 key, float x0, float y0, float z0, float x1, float y1, float z1) {
  return KeyedBox{key, {x0, y0, z0}, {x1, y1, z1}};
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
  for (const Query& q : queries) EXPECT_EQ(mopp_test::query(code.code.get(), q.min, q.max), q.keys);
}

TEST(hkpMoppDefaultAssembler, CodeInfoIsTheRootCornerAndTheScaleOfItsLongestSide) {
  struct Case {
    KeyedBox root;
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
    EXPECT_EQ(mopp_test::query(code.code.get(), lo, hi), std::vector<hkUint32>{c.key});
  }
}

// A root whose primitives all share one property value other than 0 states it, in the narrowest
// form that holds it.
TEST(hkpMoppDefaultAssembler, PropertyWidthFollowsTheValue) {
  struct Case {
    hkUint32 value;
    Bytes property;
  } cases[] = {
      {1, {HK_MOPP_PROPERTY8_0, 1}},
      {255, {HK_MOPP_PROPERTY8_0, 255}},
      {256, {HK_MOPP_PROPERTY16_0, 0x01, 0x00}},
      {65535, {HK_MOPP_PROPERTY16_0, 0xFF, 0xFF}},
      {65536, {HK_MOPP_PROPERTY32_0, 0x00, 0x01, 0x00, 0x00}},
  };
  for (const Case& c : cases) {
    MoppTestTree tree;
    MoppTreeNode* t0 = tree.terminal(box(0, 0, 0, 0, 1, 1, 1));
    MoppTreeNode* t1 = tree.terminal(box(1, 2, 0, 0, 3, 1, 1));
    MoppTreeNode* root = tree.split(0, t0, t1);
    for (MoppTreeNode* node : {t0, t1, root}) node->m_propertyMin = node->m_propertyMax = c.value;
    AssembledCode code;
    mopp_test::assemble(root, code);
    Bytes found;
    for (const MoppWalkedInstruction& in : validate(code).instructions) {
      const hkUint8 op = code.bytes()[in.address];
      if (op >= HK_MOPP_PROPERTY8_0 && op <= HK_MOPP_PROPERTY32_0 + 3)
        found.insert(found.end(), code.bytes() + in.address, code.bytes() + in.address + in.length);
    }
    EXPECT_EQ(found, c.property) << c.value << "\n" << listing(code);
  }
}

}  // namespace

namespace {

enum class KeyPattern { Dense, Chunked, Sparse, High };

hkUint32 keyFor(KeyPattern pattern, int i) {
  switch (pattern) {
    case KeyPattern::Dense:
      return hkUint32(i);
    case KeyPattern::Chunked:
      return (hkUint32(i / 200) << 8) | hkUint32(i % 200);  // chunk index, triangle
    case KeyPattern::Sparse:
      return hkUint32(i) * 70001u + 3u;
    default:
      return 0xF0000000u + hkUint32(i) * 3u;
  }
}

std::vector<KeyedBox> randomBoxes(std::mt19937& rng, int n, KeyPattern pattern) {
  std::uniform_real_distribution<float> pos(-50.0f, 150.0f), size(0.05f, 4.0f), thin(0.0f, 0.03f);
  std::vector<KeyedBox> boxes;
  for (int i = 0; i < n; ++i) {
    KeyedBox b;
    b.key = keyFor(pattern, i);
    for (int a = 0; a < 3; ++a) {
      b.min[a] = pos(rng);
      b.max[a] = b.min[a] + ((i + a) % 5 == 0 ? thin(rng) : size(rng));
    }
    if (i % 3 == 0) b.max[2] = b.min[2] + 0.01f;  // flat, like a floor triangle's box
    boxes.push_back(b);
  }
  return boxes;
}

// Query boxes of every kind the tree shape meets: points, thin slabs, boxes across the domain's
// faces and boxes larger than the domain.
std::vector<KeyedBox> queryBoxes(std::mt19937& rng, const std::vector<KeyedBox>& boxes) {
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (const KeyedBox& b : boxes)
    for (int a = 0; a < 3; ++a) {
      lo[a] = std::min(lo[a], b.min[a]);
      hi[a] = std::max(hi[a], b.max[a]);
    }
  std::vector<KeyedBox> queries;
  for (int q = 0; q < 240; ++q) {
    KeyedBox b{0, {0, 0, 0}, {0, 0, 0}};
    const int kind = q % 4;
    for (int a = 0; a < 3; ++a) {
      const float ext = hi[a] - lo[a];
      std::uniform_real_distribution<float> in(lo[a], hi[a]);
      float c = in(rng), w = 0.0f;
      if (kind == 1) w = (a == q / 4 % 3) ? 0.001f : ext;  // slab
      if (kind == 2) {
        c = (q / 4) % 2 ? lo[a] : hi[a];  // across a face
        w = std::uniform_real_distribution<float>(0.01f, 0.2f)(rng) * ext;
      }
      if (kind == 3) w = std::uniform_real_distribution<float>(0.0f, 3.0f)(rng) * ext;
      b.min[a] = c - 0.5f * w;
      b.max[a] = c + 0.5f * w;
    }
    queries.push_back(b);
  }
  // Each primitive's own box, and a point at its corner.
  for (size_t i = 0; i < boxes.size(); i += std::max<size_t>(1, boxes.size() / 40)) {
    queries.push_back(boxes[i]);
    queries.push_back(KeyedBox{0,
                               {boxes[i].max[0], boxes[i].max[1], boxes[i].max[2]},
                               {boxes[i].max[0], boxes[i].max[1], boxes[i].max[2]}});
  }
  return queries;
}

// Every primitive whose box touches the query box is reported.
void expectConservative(const AssembledCode& code, const std::vector<KeyedBox>& boxes,
                        const std::vector<KeyedBox>& queries, const std::string& what) {
  int failures = 0;
  for (const KeyedBox& q : queries) {
    const std::vector<hkUint32> found = mopp_test::query(code.code.get(), q.min, q.max);
    const std::set<hkUint32> got(found.begin(), found.end());
    for (const KeyedBox& b : boxes) {
      if (mopp_test::overlaps(b, q.min, q.max) && !got.count(b.key) && ++failures <= 5) {
        ADD_FAILURE() << what << ": key " << b.key << " missing for query [" << q.min[0] << " " << q.min[1]
                      << " " << q.min[2] << "] - [" << q.max[0] << " " << q.max[1] << " " << q.max[2] << "]";
      }
    }
  }
}

TEST(hkpMoppDefaultAssembler, RandomTreesGiveSoundConservativeCode) {
  struct Case {
    int count;
    const char* policy;  // axis: longest axis; cycle: all 13 directions by depth; random
    KeyPattern keys;
  } cases[] = {
      {2, "cycle", KeyPattern::Dense},       {7, "random", KeyPattern::Sparse},
      {64, "axis", KeyPattern::High},        {300, "cycle", KeyPattern::Chunked},
      {500, "random", KeyPattern::Dense},    {2000, "axis", KeyPattern::Sparse},
      {3000, "random", KeyPattern::Chunked}, {3000, "cycle", KeyPattern::High},
  };
  int seed = 1;
  for (const Case& c : cases) {
    std::mt19937 rng(seed++);
    const std::vector<KeyedBox> boxes = randomBoxes(rng, c.count, c.keys);
    MoppTestTree tree;
    const std::string policy = c.policy;
    std::mt19937 dirRng(seed * 7);
    MoppTreeNode* root = tree.build(boxes, [&](int depth) {
      if (policy == "axis") return -1;
      if (policy == "cycle") return depth % MoppCutDirection::TABLE_SIZE;
      return int(dirRng() % MoppCutDirection::TABLE_SIZE);
    });
    AssembledCode code;
    mopp_test::assemble(root, code);
    const std::string what = std::to_string(c.count) + " " + policy;
    const MoppValidationReport report = validate(code);
    EXPECT_EQ(report.terminalCount, c.count) << what;
    EXPECT_EQ(std::set<hkUint32>(report.keys.begin(), report.keys.end()).size(), size_t(c.count)) << what;
    if (c.count >= 300) {
      EXPECT_GT(code.chunkCount, 1) << what;
    }
    // Every chunk is entered by a jump to its own 16-byte aligned start, chunks in index order.
    EXPECT_EQ(report.chunkStarts, std::vector<uint32_t>(code.chunkOffsets.begin(), code.chunkOffsets.end()))
        << what;
    for (int i = 0; i < code.chunkCount; ++i) EXPECT_EQ(code.chunkOffsets[i] % 16, 0);
    expectConservative(code, boxes, queryBoxes(rng, boxes), what);
  }
}

}  // namespace

namespace {

TEST(hkpMoppDefaultAssembler, RescalesSeparateASmallClusterInALargeDomain) {
  // A far box makes the domain 100000 units wide, about 394 units per root-level step; eight
  // boxes of 2 units with gaps of 6 (well above the triangle tolerance of 1) lie at the origin.
  std::vector<KeyedBox> boxes;
  for (int i = 0; i < 8; ++i) boxes.push_back(box(i, 8.0f * i, 0, 0, 8.0f * i + 2, 2, 2));
  MoppTestTree tree;
  MoppTreeNode* cluster = tree.build(boxes, [](int) { return 0; });
  MoppTreeNode* root = tree.split(0, cluster, tree.terminal(box(100, 99990, 99990, 99990, 1e5f, 1e5f, 1e5f)));
  AssembledCode code;
  mopp_test::assemble(root, code);
  validate(code);
  // Every split node of the cluster lowers its level by four bits; the leaf pairs are cut in
  // steps of about 0.1 units.
  EXPECT_EQ(countOpcodes(code, HK_MOPP_SCALE4, HK_MOPP_SCALE4), 7) << listing(code);
  // Without the rescales a cell of the root level holds the whole cluster. Cuts high up the
  // cluster are coarser than the boxes, so a neighbour may come along, but never more.
  for (int i = 0; i < 8; ++i) {
    const float lo[3] = {8.0f * i + 0.5f, 0.5f, 0.5f}, hi[3] = {8.0f * i + 1.5f, 1.5f, 1.5f};
    const std::vector<hkUint32> keys = mopp_test::query(code.code.get(), lo, hi);
    EXPECT_NE(std::find(keys.begin(), keys.end(), hkUint32(i)), keys.end()) << i;
    EXPECT_LE(keys.size(), 2u) << i;
    const float gapLo[3] = {8.0f * i + 4.5f, 0.5f, 0.5f}, gapHi[3] = {8.0f * i + 5.5f, 1.5f, 1.5f};
    EXPECT_LE(mopp_test::query(code.code.get(), gapLo, gapHi).size(), 1u) << i;
  }
}

}  // namespace

namespace {

TEST(hkpMoppDefaultAssembler, ThinWideTerminalGetsAFullPrecisionDoubleCut) {
  // A plate 0.01 thick, far thinner than its axis tolerance, across a domain of 100.
  MoppTestTree tree;
  MoppTreeNode* root = tree.split(2, tree.terminal(box(1, 0, 0, 0, 1, 1, 1)),
                                  tree.terminal(box(2, 0, 0, 50, 100, 100, 50.01f)));
  AssembledCode code;
  mopp_test::assemble(root, code);
  validate(code);
  EXPECT_EQ(countOpcodes(code, HK_MOPP_DOUBLE_CUT24_Z, HK_MOPP_DOUBLE_CUT24_Z), 1) << listing(code);
  struct Query {
    float zLo, zHi;
    std::vector<hkUint32> keys;
  } queries[] = {
      {49.0f, 49.99f, {}},  // below, inside one root-level cell with the plate
      {49.5f, 50.005f, {2}},
      {50.005f, 50.006f, {2}},
      {50.02f, 50.5f, {}},  // above
  };
  for (const Query& q : queries) {
    const float lo[3] = {20, 20, q.zLo}, hi[3] = {30, 30, q.zHi};
    EXPECT_EQ(mopp_test::query(code.code.get(), lo, hi), q.keys) << q.zLo;
  }
}

TEST(hkpMoppDefaultAssembler, TerminalOffsetsKeepKeysShort) {
  // A group of nearby keys far from zero, next to small keys: the group gets an offset and
  // one-byte terminals.
  struct Case {
    hkUint32 base;
    int reoffset;
  } cases[] = {
      {200, HK_MOPP_TERM_REOFFSET8},
      {3000, HK_MOPP_TERM_REOFFSET16},
      {70000, HK_MOPP_TERM_REOFFSET32},
  };
  for (const Case& c : cases) {
    std::vector<KeyedBox> group, small;
    for (int i = 0; i < 4; ++i) group.push_back(box(c.base + i, 10.0f + 2 * i, 0, 0, 11.0f + 2 * i, 1, 1));
    for (int i = 0; i < 4; ++i) small.push_back(box(i, 2.0f * i, 0, 0, 2.0f * i + 1, 1, 1));
    MoppTestTree tree;
    auto xAxis = [](int) { return 0; };
    MoppTreeNode* root = tree.split(0, tree.build(small, xAxis), tree.build(group, xAxis));
    AssembledCode code;
    mopp_test::assemble(root, code);
    validate(code);
    EXPECT_EQ(countOpcodes(code, HK_MOPP_TERM_REOFFSET8, HK_MOPP_TERM_REOFFSET32), 1) << listing(code);
    EXPECT_EQ(countOpcodes(code, c.reoffset, c.reoffset), 1) << listing(code);
    EXPECT_EQ(countOpcodes(code, HK_MOPP_TERM4_0, HK_MOPP_TERM4_1F), 8) << listing(code);
    for (int i = 0; i < 4; ++i) {
      const float lo[3] = {10.2f + 2 * i, 0.5f, 0.5f}, hi[3] = {10.8f + 2 * i, 0.5f, 0.5f};
      EXPECT_EQ(mopp_test::query(code.code.get(), lo, hi), std::vector<hkUint32>{c.base + i});
    }
  }
}

}  // namespace

namespace {

// A row of k unit boxes along x from x0, split on x. Keys lie in 20..51, a span below 32 that
// never asks for a terminal offset; the first j of them take two bytes, the others one.
MoppTreeNode* row(MoppTestTree& tree, int k, int j, float x0) {
  std::vector<KeyedBox> boxes;
  for (int i = 0; i < k; ++i) {
    const hkUint32 key = i < j ? 32 + i % 20 : 20 + i % 12;
    boxes.push_back(box(key, x0 + 2.0f * i, 0, 0, x0 + 2.0f * i + 1, 1, 1));
  }
  return tree.build(boxes, [](int) { return 0; });
}

int resolveJumps(const AssembledCode& code, int address) {
  for (;;) {
    const hkUint8 op = code.bytes()[address];
    const int width = op == HK_MOPP_JUMP8 ? 1 : op == HK_MOPP_JUMP16 ? 2 : op == HK_MOPP_JUMP24 ? 3 : 0;
    if (width == 0) return address;
    address += 1 + width + int(MoppInstructionTable::readOperand(code.bytes() + address + 1, width));
  }
}

// Where the root split sends its first and second child, past any jumps.
void rootChildren(const AssembledCode& code, int& first, int& second) {
  const int at = rootSplitAddress(code);
  const hkUint8* in = code.bytes() + at;
  const int end = at + MoppInstructionTable::info(in[0]).length;
  if (in[0] >= HK_MOPP_SPLIT_JUMP_X) {
    first = end + int(MoppInstructionTable::readOperand(in + 3, 2));
    second = end + int(MoppInstructionTable::readOperand(in + 5, 2));
  } else {
    first = end;
    second = end + in[in[0] >= HK_MOPP_SINGLE_SPLIT_X ? 2 : 3];
  }
  first = resolveJumps(code, first);
  second = resolveJumps(code, second);
}

int instructionBytes(const AssembledCode& code) {
  int total = 0;
  for (const MoppWalkedInstruction& in : MoppCodeValidator::validate(*code.code).instructions)
    total += in.length;
  return total;
}

TEST(hkpMoppDefaultAssembler, SplitFormFollowsTheDistanceToTheSecondChild) {
  // Rows of growing size give every length of the first child's code; the root splits on x
  // (direction 0) or on x + y (direction 5).
  struct Case {
    int direction;
    int distance;
  } cases[] = {{0, 248}, {0, 249}, {5, 251}, {5, 252}, {5, 254}, {5, 255}};
  for (const Case& c : cases) {
    bool found = false;
    for (int k = 20; k < 60 && !found; ++k) {
      for (int j = 0; j <= k && !found; ++j) {
        MoppTestTree tree;
        MoppTreeNode* root =
            tree.split(c.direction, row(tree, k, j, 0), tree.terminal(box(20, 500, 0, 0, 501, 1, 1)));
        AssembledCode code;
        mopp_test::assemble(root, code);
        int first, second;
        rootChildren(code, first, second);
        if (second - first != c.distance) continue;
        found = true;
        validate(code);
        const int at = rootSplitAddress(code);
        const Bytes in(code.bytes() + at, code.bytes() + at + 9);
        const std::string where = "distance " + std::to_string(c.distance) + "\n" + listing(code);
        if (c.direction == 0 && c.distance == 248) {
          ASSERT_TRUE(in[0] == HK_MOPP_SPLIT_X || in[0] == HK_MOPP_SINGLE_SPLIT_X) << where;
          EXPECT_EQ(in[in[0] == HK_MOPP_SPLIT_X ? 3 : 2], 248) << where;
        } else if (c.direction == 0) {
          // d0 = 0, d1 = 249
          EXPECT_EQ(Bytes(in.begin(), in.begin() + 7),
                    (Bytes{HK_MOPP_SPLIT_JUMP_X, in[1], in[2], 0, 0, 0, 249}))
              << where;
        } else if (c.distance == 251) {
          EXPECT_EQ(Bytes(in.begin(), in.begin() + 5), (Bytes{HK_MOPP_SPLIT_XY, in[1], in[2], 251, in[4]}))
              << where;
          EXPECT_NE(in[4], HK_MOPP_JUMP8) << where;
        } else if (c.distance <= 254) {
          // Offset 2 past a jump to child0 (over the jump to child1) and the jump to child1.
          EXPECT_EQ(in, (Bytes{HK_MOPP_SPLIT_XY, in[1], in[2], 2, HK_MOPP_JUMP8, 2, HK_MOPP_JUMP8,
                               hkUint8(c.distance), in[8]}))
              << where;
        } else {
          EXPECT_EQ(in, (Bytes{HK_MOPP_SPLIT_XY, in[1], in[2], 2, HK_MOPP_JUMP8, 3, HK_MOPP_JUMP16, 0, 255}))
              << where;
        }
        const float lo[3] = {500.2f, 0.2f, 0.2f}, hi[3] = {500.8f, 0.8f, 0.8f};
        EXPECT_EQ(mopp_test::query(code.code.get(), lo, hi), std::vector<hkUint32>{20}) << where;
      }
    }
    EXPECT_TRUE(found) << "no tree with distance " << c.distance;
  }
}

TEST(hkpMoppDefaultAssembler, SubtreeOf492BytesMovesItsLargerChildIntoAChunk) {
  // Root = two rows; their sizes are read from the unchunked code (no offsets, so the measured
  // and the written sizes agree). extra0: more boxes in child0's row (negative: in child1's).
  // tie: rows of equal code size (any total from 492), where child1 must move.
  struct Case {
    int total;
    int extra0;
    bool tie;
  } cases[] = {{491, -3, false}, {492, -3, false}, {492, 6, false}, {0, 0, true}};
  for (const Case& c : cases) {
    bool found = false;
    for (int k = 20; k < 50 && !found; ++k) {
      for (int j = 0; j <= k && !found; ++j) {
        // The row further from the origin needs an x double cut of 3 bytes more; fewer wide keys
        // make up for it.
        const int k0 = k + std::max(0, c.extra0), k1 = k + std::max(0, -c.extra0);
        const int j1 = c.tie ? std::max(0, j - 3) : k / 3;
        auto build = [&](MoppTestTree& tree) {
          return tree.split(0, row(tree, k0, j, 0), row(tree, k1, j1, 300));
        };
        MoppTestTree plainTree;
        AssembledCode plain;
        mopp_test::AssembleOptions unchunked;
        unchunked.maxChunkSize = 1 << 30;
        mopp_test::assemble(build(plainTree), plain, unchunked);
        const int total = instructionBytes(plain);
        int first, second;
        rootChildren(plain, first, second);
        const int m0 = second - first, m1 = total - second;
        if ((c.tie ? total < 492 : total != c.total) || (m0 == m1) != c.tie ||
            first + 5 + std::max(m0, m1) >= 492)
          continue;
        found = true;

        MoppTestTree tree;
        AssembledCode code;
        mopp_test::assemble(build(tree), code);
        validate(code);
        const std::string where = std::to_string(c.total) + (c.tie ? " tie\n" : "\n") + listing(code);
        if (!c.tie && c.total < 492) {
          EXPECT_EQ(code.chunkCount, 1) << where;
          EXPECT_EQ(bytesOf(code), bytesOf(plain)) << where;
          continue;
        }
        ASSERT_EQ(code.chunkCount, 2) << where;
        rootChildren(code, first, second);
        const bool moved0 = code.bytes()[first] == HK_MOPP_JUMP_CHUNK32;
        const bool moved1 = code.bytes()[second] == HK_MOPP_JUMP_CHUNK32;
        EXPECT_NE(moved0, moved1) << where;
        EXPECT_EQ(moved0, m0 > m1) << where;
        // The chunk jump leads to the second chunk, which starts at a multiple of 16.
        const hkUint8* jump = code.bytes() + (moved0 ? first : second);
        EXPECT_EQ(int(MoppInstructionTable::readOperand(jump + 1, 4)), code.chunkOffsets[1]) << where;
        EXPECT_EQ(code.chunkOffsets[1] % 16, 0);
        // Same answers as the unchunked code.
        for (float x = 0.25f; x < 400.0f; x += 7.5f) {
          const float lo[3] = {x, 0.5f, 0.5f}, hi[3] = {x + 0.5f, 0.5f, 0.5f};
          EXPECT_EQ(mopp_test::query(code.code.get(), lo, hi), mopp_test::query(plain.code.get(), lo, hi))
              << x;
        }
      }
    }
    EXPECT_TRUE(found) << "no tree of " << c.total << " bytes";
  }
}

}  // namespace

namespace {

TEST(hkpMoppDefaultAssembler, RescaleStepsBackWhenTheBoxWouldLeaveItsLevel) {
  // Domain 1000 (16646.144 units per unit). Node A starts 65000 units past a multiple of 65536
  // and is 982000 units long: it needs 20 bits, asking for a four-bit rescale, but from the
  // aligned origin its end lies past 255 steps of 4096 units, so three bits it is.
  const float scale = float(254.0 / 1000.0 * 65536.0);
  const float start = float(3 * 65536 + 65000) / scale;
  const float length = 982000.0f / scale;
  MoppTestTree tree;
  MoppTreeNode* a = tree.split(0, tree.terminal(box(16, start, 0, 0, start + 1, 1, 1)),
                               tree.terminal(box(17, start + length - 1, 0, 0, start + length, 1, 1)));
  MoppTreeNode* root = tree.split(0, a, tree.terminal(box(18, 999, 999, 999, 1000, 1000, 1000)));
  root->m_extentX.m_min = root->m_extentY.m_min = root->m_extentZ.m_min = 0.0f;
  AssembledCode code;
  mopp_test::assemble(root, code);
  validate(code);
  ASSERT_EQ(code.code->m_info.m_offset.w, scale);
  EXPECT_EQ(countOpcodes(code, HK_MOPP_SCALE3, HK_MOPP_SCALE3), 1) << listing(code);
  EXPECT_EQ(countOpcodes(code, HK_MOPP_SCALE4, HK_MOPP_SCALE4), 0) << listing(code);
  const float ends[] = {start + 0.5f, start + length - 0.5f};
  for (int i = 0; i < 2; ++i) {
    const float lo[3] = {ends[i], 0.5f, 0.5f}, hi[3] = {ends[i], 0.5f, 0.5f};
    EXPECT_EQ(mopp_test::query(code.code.get(), lo, hi), std::vector<hkUint32>{hkUint32(16 + i)})
        << listing(code);
  }
}

}  // namespace

namespace {

TEST(hkpMoppDefaultAssembler, NoChunkOutgrowsItsMeasuredSize) {
  // Without terminal offsets the measure pass writes what the emission writes, chunk jumps in
  // place of moved subtrees included; only a split above a moved child keeps the longer form it
  // was measured with. So no chunk holds more than its measured bytes, and none reaches 492;
  // nor does it hold far fewer (a moved subtree counts as its 5-byte jump).
  for (int seed = 1; seed <= 4; ++seed) {
    std::mt19937 rng(seed);
    std::vector<KeyedBox> boxes = randomBoxes(rng, 1500, KeyPattern::Dense);
    for (size_t i = 0; i < boxes.size(); ++i) boxes[i].key = 20 + hkUint32(i % 32);
    MoppTestTree tree;
    std::mt19937 dirRng(seed);
    AssembledCode code;
    mopp_test::assemble(tree.build(boxes, [&](int) { return seed % 2 ? -1 : int(dirRng() % 13); }), code);
    const MoppValidationReport report = validate(code);
    ASSERT_GT(code.chunkCount, 4);
    std::vector<int> written(code.chunkCount, 0);
    for (const MoppWalkedInstruction& in : report.instructions) {
      const int chunk =
          int(std::find(code.chunkOffsets.begin(), code.chunkOffsets.end(), int(in.chunkStart)) -
              code.chunkOffsets.begin());
      ASSERT_LT(chunk, code.chunkCount);
      written[chunk] += in.length;
    }
    for (int i = 1; i < code.chunkCount; ++i) {
      const int measured = code.entrySizes[i] - 20 - 5;
      EXPECT_LE(written[i], measured) << "seed " << seed << " chunk " << i;
      EXPECT_GE(written[i], measured - 40) << "seed " << seed << " chunk " << i;
      EXPECT_LT(written[i], 492) << "seed " << seed << " chunk " << i;
    }
    EXPECT_LT(written[0], 492);
  }
}

}  // namespace

namespace {

TEST(hkpMoppDefaultAssembler, CutValuesAtTheRootLevel) {
  // Root [0, 1]^3: one root-level step is 1/254. Diagonal values are the projection scaled by
  // 254, times sqrt(2) / 2 or sqrt(3) / 3, plus 255 / 2 per negative component.
  struct Case {
    int direction;
    float leftCut, rightCut;
    Bytes split;
  } cases[] = {
      {0, 0.0f, 0.0f, {HK_MOPP_SINGLE_SPLIT_X, 0}},  // at the level origin: 1 above child0, 0 below child1
      {1, 5.0f, -1.0f, {HK_MOPP_SPLIT_Y, 255, 0}},   // clamped
      {2, 0.5f, 0.25f, {HK_MOPP_SPLIT_Z, 128, 63}},   {5, 0.5f, 0.5f, {HK_MOPP_SPLIT_XY, 90, 89}},
      {8, -0.5f, -0.5f, {HK_MOPP_SPLIT_XMY, 38, 37}}, {9, 0.5f, 0.5f, {HK_MOPP_SPLIT_XYZ, 74, 73}},
      {5, 2.0f, -1.0f, {HK_MOPP_SPLIT_XY, 255, 0}},
  };
  for (const Case& c : cases) {
    MoppTestTree tree;
    MoppTreeNode* root = tree.split(c.direction, tree.terminal(box(0, 0, 0, 0, 0.4f, 0.4f, 0.4f)),
                                    tree.terminal(box(1, 0.6f, 0.6f, 0.6f, 1, 1, 1)), c.leftCut, c.rightCut);
    AssembledCode code;
    mopp_test::assemble(root, code);
    const int at = rootSplitAddress(code);
    EXPECT_EQ(Bytes(code.bytes() + at, code.bytes() + at + c.split.size()), c.split)
        << "direction " << c.direction << "\n"
        << listing(code);
  }
}

}  // namespace
