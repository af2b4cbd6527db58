#include <gtest/gtest.h>
#include <tbb/global_control.h>
#include <tbb/info.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "MoppSplitterHarness.h"
#include "kit/hkError.h"

namespace {

using mopp_test::Box;
using mopp_test::box;
using mopp_test::SplitterRun;

// Captures the kit's reports for the duration of a test.
class ReportCapture {
 public:
  ReportCapture() : m_previous(hkError::getReportFunction()) { hkError::setReportFunction(collect, this); }
  ~ReportCapture() { hkError::setReportFunction(m_previous, nullptr); }
  std::vector<std::string> m_lines;

 private:
  static int collect(const char* text, void* object) {
    static_cast<ReportCapture*>(object)->m_lines.push_back(text);
    return 0;
  }
  hkErrorReportFunction m_previous;
};

const char* const kNoCutLine =
    ".\\Collide\\Mopp\\Builder\\Splitter\\hkpMoppDefaultSplitter(773): [0xABBA2344] Warning : Could not find "
    "splitting plane for child\n";

std::vector<Box> row(int n, int axis, float step, float size) {
  std::vector<Box> boxes;
  for (int i = 0; i < n; ++i) {
    Box b = box(0, 0, 0, 1, 1, 1);
    b.min[axis] = float(i) * step;
    b.max[axis] = float(i) * step + size;
    boxes.push_back(b);
  }
  return boxes;
}

// Two parallel rows along the anti-diagonal of the XY plane, 26 apart along (1, 1, 0). The boxes
// are 12 wide at a spacing of 3, so every axis-aligned cut overlaps, but a (1, 1, 0) cut is clean.
std::vector<Box> antiDiagonalRows() {
  std::vector<Box> boxes;
  for (int g = 0; g < 2; ++g) {
    for (int i = 0; i < 5; ++i) {
      const float cx = float(3 * i + 13 * g), cy = float(-3 * i + 13 * g);
      boxes.push_back(box(cx - 6, cy - 6, 0, cx + 6, cy + 6, 1));
    }
  }
  return boxes;
}

float projectedMin(const Box& b, int direction) {
  MoppCutDirection table[MoppCutDirection::TABLE_SIZE];
  MoppCutDirection::fillTable(table);
  float lo, hi;
  mopp_test::projectBox(b, table[direction].m_normal, lo, hi);
  return lo;
}
float projectedMax(const Box& b, int direction) {
  MoppCutDirection table[MoppCutDirection::TABLE_SIZE];
  MoppCutDirection::fillTable(table);
  float lo, hi;
  mopp_test::projectBox(b, table[direction].m_normal, lo, hi);
  return hi;
}

TEST(hkpMoppDefaultSplitter, RootCutOfSimpleLayouts) {
  const std::vector<Box> clusters = {box(0, 0, 0, 2, 1, 1),        box(1.5f, 0, 0, 3.5f, 1, 1),
                                     box(3, 0, 0, 5, 1, 1),        box(7, 0, 0, 9, 1, 1),
                                     box(8.5f, 0, 0, 10.5f, 1, 1), box(10, 0, 0, 12, 1, 1)};
  std::vector<Box> diagonalRow;
  for (int i = 0; i < 8; ++i) {
    const float c = float(2 * i);
    diagonalRow.push_back(box(c, c, c, c + 1, c + 1, c + 1));
  }
  const std::vector<Box> antiDiagonal = antiDiagonalRows();
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    int direction;
    float rightCut;
    float leftCut;
  } cases[] = {
      {"two clusters along x", clusters, 0, 7.0f, 5.0f},
      {"uniform row along y", row(8, 1, 2.0f, 1.0f), 1, 8.0f, 7.0f},
      // Every axis cuts this row equally well; ties keep the first axis.
      {"cubes on the space diagonal", diagonalRow, 0, 8.0f, 7.0f},
      {"rows along the xy anti-diagonal", antiDiagonal, 5, projectedMin(antiDiagonal[5], 5),
       projectedMax(antiDiagonal[0], 5)},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    SplitterRun run(c.boxes);
    const MoppTreeNode* root = run.run();
    ASSERT_NE(root, nullptr);
    const MoppSplitNode* split = root->asSplit();
    ASSERT_NE(split, nullptr);
    EXPECT_EQ(split->m_cutDirection->m_index, c.direction);
    EXPECT_EQ(split->m_rightCut, c.rightCut);
    EXPECT_EQ(split->m_leftCut, c.leftCut);
    EXPECT_LT(split->m_leftCut, split->m_rightCut);  // a clean cut leaves a gap
    EXPECT_EQ(split->m_initialCount, int(c.boxes.size()));
    EXPECT_EQ(run.m_assembler.m_emitCalls, 1);
    EXPECT_EQ(run.m_assembler.m_emittedRoot, root);
  }
}

TEST(hkpMoppDefaultSplitter, OneRecordIsOneTerminalNode) {
  SplitterRun run({box(1, 2, 3, 4, 5, 6)});
  const MoppTreeNode* root = run.run();
  ASSERT_NE(root, nullptr);
  const MoppTerminalNode* terminal = root->asTerminal();
  ASSERT_NE(terminal, nullptr);
  EXPECT_EQ(terminal->m_parent, nullptr);
  EXPECT_EQ(terminal->m_primitiveCount, 1);
  EXPECT_EQ(terminal->m_primitive.m_key, 0u);
  EXPECT_EQ(terminal->m_extentX.m_min, 1.0f);
  EXPECT_EQ(terminal->m_extentY.m_min, 2.0f);
  EXPECT_EQ(terminal->m_extentZ.m_max, 6.0f);
  EXPECT_EQ(terminal->m_chunkIndex, -1);
  EXPECT_EQ(terminal->m_codePosition, -1);
  EXPECT_EQ(run.m_assembler.m_emitCalls, 1);
}

// A node without a cut fails, every ancestor fails with it, and nothing is emitted.
TEST(hkpMoppDefaultSplitter, NoCutGivesNullTreeAndOneWarning) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<Box> boxes;
    MoppSplitterSettings settings;
  } cases[] = {
      {"no records", {}, mopp_test::buildSettings()},
      {"no records, no spare slots", {}, mopp_test::buildSettings(0, 0)},
      {"all extents not a number",
       {box(nan, nan, nan, nan, nan, nan), box(nan, nan, nan, nan, nan, nan)},
       mopp_test::buildSettings()},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    ReportCapture reports;
    SplitterRun run(c.boxes, c.settings);
    EXPECT_EQ(run.run(), nullptr);
    ASSERT_EQ(reports.m_lines.size(), 1u);
    EXPECT_EQ(reports.m_lines[0], kNoCutLine);
    EXPECT_EQ(run.m_assembler.m_emitCalls, 0);
  }
}

// The child that fails gives its node back; the sibling built after it takes the same node.
TEST(hkpMoppDefaultSplitter, FailedSubtreeDropsTreeAndItsNodeIsReused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Three boxes in a row along x, and high above them a pair whose x extent ends in a NaN: the
  // root separates the pair, which then has no cut along x, its first axis.
  const std::vector<Box> boxes = {box(0, 0, 0, 1, 1, 1), box(20, 0, 0, 21, 1, 1), box(40, 0, 0, 41, 1, 1),
                                  box(5, 10, 0, nan, 11, 1), box(5, 10, 0, nan, 11, 1)};
  ReportCapture reports;
  SplitterRun run(boxes);
  EXPECT_EQ(run.run(), nullptr);
  EXPECT_EQ(run.m_assembler.m_emitCalls, 0);
  ASSERT_EQ(reports.m_lines.size(), 1u);
  EXPECT_EQ(reports.m_lines[0], kNoCutLine);

  const int n = run.m_poolSize;
  const MoppSplitNode& root = run.m_splitNodes[n - 1];
  EXPECT_EQ(root.m_child1, nullptr);
  ASSERT_NE(root.m_child0, nullptr);
  EXPECT_EQ(root.m_child0, &run.m_splitNodes[n - 2]);
  // The root is free again; the subtree over the row stays where it was built.
  EXPECT_EQ(root.m_child0->m_primitiveCount, 3);
  EXPECT_EQ(run.m_splitter.freeSplitNodeCount(), n - 2);
  EXPECT_EQ(run.m_splitter.freeTerminalNodeCount(), n - 3);
}

// child1 is built before child0, and each pool hands out its last node first.
TEST(hkpMoppDefaultSplitter, UpperChildIsBuiltFirstFromTheEndOfThePools) {
  SplitterRun run(row(4, 0, 2.0f, 1.0f));
  const MoppTreeNode* root = run.run();
  ASSERT_NE(root, nullptr);
  const int n = run.m_poolSize;
  EXPECT_EQ(root, &run.m_splitNodes[n - 1]);
  const MoppSplitNode* split = root->asSplit();
  EXPECT_EQ(split->m_child1, &run.m_splitNodes[n - 2]);
  EXPECT_EQ(split->m_child0, &run.m_splitNodes[n - 3]);
  for (int key = 0; key < 4; ++key) {
    const MoppTerminalNode& t = run.m_terminalNodes[n - 4 + key];
    EXPECT_TRUE(t.m_isTerminal);
    EXPECT_EQ(t.m_primitive.m_key, hkUint32(key));
  }
  EXPECT_EQ(split->m_child1->m_parent, root);
  EXPECT_EQ(run.m_splitter.freeNodeCount(), 2 * n - 7);
}

void releaseTree(MoppTreeNode* node, hkpMoppNodeMgr& manager) {
  if (MoppSplitNode* split = node->asSplit()) {
    releaseTree(split->m_child1, manager);
    releaseTree(split->m_child0, manager);
  }
  manager.releaseNode(node);
}

TEST(hkpMoppDefaultSplitter, NodesGivenBackReturnToTheirFreeLists) {
  SplitterRun run(row(6, 2, 2.0f, 1.0f));
  MoppTreeNode* root = run.run();
  ASSERT_NE(root, nullptr);
  const int n = run.m_poolSize;
  EXPECT_EQ(run.m_splitter.freeNodeCount(), 2 * n - 11);
  releaseTree(root, run.m_splitter);
  EXPECT_EQ(run.m_splitter.freeSplitNodeCount(), n);
  EXPECT_EQ(run.m_splitter.freeTerminalNodeCount(), n);
  EXPECT_EQ(run.m_splitter.releaseNode(nullptr), nullptr);
  EXPECT_EQ(run.m_splitter.freeNodeCount(), 2 * n);
}

// Both records land in the both group; after ordering it, the first goes up and the second down.
TEST(hkpMoppDefaultSplitter, IdenticalBoxesAreSharedOutByTheOverlapGroup) {
  for (const MoppSplitterSettings& settings : {mopp_test::buildSettings(), mopp_test::buildSettings(0, 0)}) {
    SplitterRun run({box(0, 0, 0, 1, 1, 1), box(0, 0, 0, 1, 1, 1)}, settings);
    const MoppTreeNode* root = run.run();
    ASSERT_NE(root, nullptr);
    const MoppSplitNode* split = root->asSplit();
    EXPECT_EQ(split->m_child1->asTerminal()->m_primitive.m_key, 1u);
    EXPECT_EQ(split->m_child0->asTerminal()->m_primitive.m_key, 0u);
    EXPECT_EQ(split->m_rightCut, 0.0f);
    EXPECT_EQ(split->m_leftCut, 1.0f);
  }
}

// A long box over a row of overlapping short ones: cutting through it is cheapest, so it is
// duplicated while the budget lasts.
TEST(hkpMoppDefaultSplitter, StraddlersAreDuplicatedWithinTheBudget) {
  std::vector<Box> boxes = row(40, 0, 1.0f, 1.2f);
  const hkUint32 longKey = hkUint32(boxes.size());
  boxes.push_back(box(0.2f, 0, 0, 39.5f, 1, 1));
  struct Case {
    int spareBudget;
    int maxStraddlers;
    int windowedSearch;
    bool rootDuplicates;
  } cases[] = {{1000, 50, 0, true},
               {1, 50, 0, true},
               {2, 1, 0, true},
               {0, 0, 0, false},
               {1000, 0, 0, false},
               // The window starts at the front of the list and moves back one place per position,
               // so it never reaches the short box behind the long one.
               {1000, 50, 5, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "budget " << c.spareBudget << ", straddlers " << c.maxStraddlers
                                    << ", window " << c.windowedSearch);
    MoppSplitterSettings settings = mopp_test::buildSettings(c.spareBudget, c.maxStraddlers);
    settings.m_windowedSearch = c.windowedSearch;
    SplitterRun run(boxes, settings);
    const MoppTreeNode* root = run.run();
    ASSERT_NE(root, nullptr);
    std::vector<hkUint32> keys;
    mopp_test::collectKeys(root, keys);
    const int copies = int(keys.size()) - int(boxes.size());
    EXPECT_LE(copies, c.spareBudget);
    EXPECT_EQ(copies, run.m_mediator.m_splitCalls / 2);
    EXPECT_EQ(run.m_mediator.m_outOfBuffer, 0);
    const MoppSplitNode* split = root->asSplit();
    std::vector<hkUint32> upper, lower;
    mopp_test::collectKeys(split->m_child1, upper);
    mopp_test::collectKeys(split->m_child0, lower);
    const bool inUpper = std::count(upper.begin(), upper.end(), longKey) > 0;
    const bool inLower = std::count(lower.begin(), lower.end(), longKey) > 0;
    EXPECT_EQ(inUpper && inLower, c.rootDuplicates);
    EXPECT_TRUE(inUpper || inLower);
    if (c.rootDuplicates) {
      EXPECT_GE(split->m_leftCut, split->m_rightCut);
    }
    if (c.maxStraddlers == 0 || c.spareBudget == 0) {
      EXPECT_EQ(copies, 0);
    }
  }
}

// The parent's cut axis counts at 0.66 of its extent when the children rank their axes; of the
// other two, the larger comes first, and on a tie the one after the first axis.
TEST(hkpMoppDefaultSplitter, ChildRanksAxesWithParentCutAxisAtTwoThirds) {
  struct Case {
    float height;  // y extent of every box; the x extent of the root is 10
    float depth;   // z extent of every box
    int order[3];  // axes of the child in the order it takes them
  } cases[] = {
      {7.0f, 1.0f, {1, 0, 2}},
      {6.5f, 1.0f, {0, 1, 2}},
      {6.5f, 6.5f, {0, 1, 2}},
      {7.0f, 7.0f, {1, 2, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " " << c.depth);
    const std::vector<Box> boxes = {
        box(0, 0, 0, 4, c.height, c.depth), box(0.5f, 0, 0, 4.5f, c.height, c.depth),
        box(5.5f, 0, 0, 9.5f, c.height, c.depth), box(6, 0, 0, 10, c.height, c.depth)};
    SplitterRun run(boxes);
    run.m_mediator.m_logCalls = true;
    const MoppTreeNode* root = run.run();
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->asSplit()->m_cutDirection->m_index, 0);
    // The first calls over two records belong to child1: its axes, swept or only measured.
    std::vector<mopp_test::BoxMediator::Call> calls;
    for (const mopp_test::BoxMediator::Call& call : run.m_mediator.m_calls) {
      if (call.count == 2) calls.push_back(call);
    }
    ASSERT_GE(calls.size(), 3u);
    EXPECT_TRUE(calls[0].store);
    for (int a = 0; a < 3; ++a) EXPECT_EQ(calls[a].directionIndex, c.order[a]) << a;
  }
}

// Checks one subtree against the boxes and returns the keys in it.
std::multiset<hkUint32> checkSubtree(const MoppTreeNode* node, const mopp_test::BoxMediator& mediator,
                                     const MoppCutDirection* table, int& nodes) {
  ++nodes;
  EXPECT_GE(node->m_primitiveCount, 1);
  std::multiset<hkUint32> keys;
  if (const MoppTerminalNode* t = node->asTerminal()) {
    EXPECT_EQ(t->m_primitiveCount, 1);
    keys.insert(t->m_primitive.m_key);
  } else {
    const MoppSplitNode* s = node->asSplit();
    EXPECT_NE(s->m_cutDirection, nullptr);
    EXPECT_NE(s->m_child0, nullptr);
    EXPECT_NE(s->m_child1, nullptr);
    if (s->m_child0 == nullptr || s->m_child1 == nullptr || s->m_cutDirection == nullptr) return keys;
    EXPECT_EQ(s->m_child0->m_parent, s);
    EXPECT_EQ(s->m_child1->m_parent, s);
    const std::multiset<hkUint32> lower = checkSubtree(s->m_child0, mediator, table, nodes);
    const std::multiset<hkUint32> upper = checkSubtree(s->m_child1, mediator, table, nodes);
    EXPECT_GE(int(lower.size() + upper.size()), s->m_primitiveCount);
    // Each primitive goes down, up, or (only when it straddles the cut) both ways.
    for (hkUint32 key : std::set<hkUint32>(lower.begin(), lower.end())) {
      float lo, hi;
      mopp_test::projectBox(mediator.boxOf(key), s->m_cutDirection->m_normal, lo, hi);
      if (upper.count(key) != 0) {
        EXPECT_LT(lo, s->m_rightCut) << key;
        EXPECT_GT(hi, s->m_leftCut) << key;
      } else {
        EXPECT_LE(hi, s->m_leftCut) << key;
      }
    }
    for (hkUint32 key : upper) {
      float lo, hi;
      mopp_test::projectBox(mediator.boxOf(key), s->m_cutDirection->m_normal, lo, hi);
      if (lower.count(key) == 0) {
        EXPECT_GE(lo, s->m_rightCut) << key;
      }
    }
    keys = lower;
    keys.insert(upper.begin(), upper.end());
  }
  // The node's extents hold its primitives' extents.
  hkUint32 minKey = 0xFFFFFFFFu, maxKey = 0;
  for (hkUint32 key : keys) {
    minKey = std::min(minKey, key);
    maxKey = std::max(maxKey, key);
    const Box& b = mediator.boxOf(key);
    for (int axis = 0; axis < 3; ++axis) {
      EXPECT_LE(node->extent(axis).m_min, b.min[axis]);
      EXPECT_GE(node->extent(axis).m_max, b.max[axis]);
    }
  }
  EXPECT_EQ(node->m_minKey, minKey);
  EXPECT_EQ(node->m_maxKey, maxKey);
  EXPECT_EQ(node->m_propertyCount, 1);
  EXPECT_EQ(node->m_propertyMin, 0u);
  EXPECT_EQ(node->m_propertyMax, 0u);
  return keys;
}

TEST(hkpMoppDefaultSplitter, RandomBoxSetsGiveConsistentTrees) {
  struct Case {
    unsigned seed;
    int count;
    int spareBudget;
    int maxStraddlers;
    int windowedSearch;
  } cases[] = {{1, 300, 1000, 50, 5}, {2, 500, 1000, 50, 5}, {3, 400, 0, 0, 5},
               {4, 300, 7, 50, 0},    {5, 257, 1000, 0, 5},  {6, 400, 1000, 50, 0},
               {7, 2, 1000, 50, 5},   {8, 300, 3, 2, 0},     {9, 6000, 1000, 50, 5}};
  MoppCutDirection table[MoppCutDirection::TABLE_SIZE];
  MoppCutDirection::fillTable(table);
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "seed " << c.seed);
    std::mt19937 rng(c.seed);
    std::uniform_real_distribution<float> position(-50.0f, 50.0f);
    std::uniform_real_distribution<float> size(0.05f, 3.0f);
    std::uniform_int_distribution<int> shape(0, 9);
    std::vector<Box> boxes;
    for (int i = 0; i < c.count; ++i) {
      Box b;
      for (int axis = 0; axis < 3; ++axis) {
        b.min[axis] = position(rng);
        // Some long boxes, some flat ones, and a few exact copies, to exercise straddling and ties.
        const int s = shape(rng);
        const float extent = s == 0 ? 40.0f : s == 1 ? 0.0f : size(rng);
        b.max[axis] = b.min[axis] + extent;
      }
      if (i > 0 && shape(rng) == 0) b = boxes[std::size_t(i) - 1];
      boxes.push_back(b);
    }
    MoppSplitterSettings settings = mopp_test::buildSettings(c.spareBudget, c.maxStraddlers);
    settings.m_windowedSearch = c.windowedSearch;
    SplitterRun run(boxes, settings);
    const MoppTreeNode* root = run.run();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->m_parent, nullptr);
    EXPECT_EQ(run.m_mediator.m_outOfBuffer, 0);
    int nodes = 0;
    const std::multiset<hkUint32> keys = checkSubtree(root, run.m_mediator, table, nodes);
    for (int key = 0; key < c.count; ++key) EXPECT_GE(keys.count(hkUint32(key)), 1u) << key;
    EXPECT_LE(int(keys.size()) - c.count, c.spareBudget);
    if (c.maxStraddlers == 0) {
      EXPECT_EQ(int(keys.size()), c.count);
    }
    EXPECT_EQ(run.m_splitter.freeNodeCount(), 2 * run.m_poolSize - nodes);
  }
}

// Large nodes build their two subtrees in parallel, each from parts of the pools that follow from the
// record ranges: the tree, down to which node of the pools each node is, is the same on any number
// of threads, and every node not in it is free afterwards.
TEST(hkpMoppDefaultSplitter, LargeTreesAreTheSameOnAnyNumberOfThreads) {
  std::mt19937 rng(31);
  std::uniform_real_distribution<float> position(-200.0f, 200.0f);
  std::uniform_real_distribution<float> size(0.05f, 4.0f);
  std::vector<Box> boxes;
  for (int i = 0; i < 20000; ++i) {
    Box b;
    for (int axis = 0; axis < 3; ++axis) {
      b.min[axis] = position(rng);
      b.max[axis] = b.min[axis] + size(rng);
    }
    boxes.push_back(b);
  }
  std::vector<long long> reference;
  for (const int threads : {1, 2, int(tbb::info::default_concurrency())}) {
    tbb::global_control limit(tbb::global_control::max_allowed_parallelism, size_t(threads));
    SplitterRun run(boxes);
    const MoppTreeNode* root = run.run();
    ASSERT_NE(root, nullptr);
    std::vector<long long> tree;
    int nodes = 0;
    std::vector<const MoppTreeNode*> pending = {root};
    while (!pending.empty()) {
      const MoppTreeNode* node = pending.back();
      pending.pop_back();
      ++nodes;
      if (const MoppTerminalNode* t = node->asTerminal()) {
        tree.push_back(t - run.m_terminalNodes.data());
        tree.push_back(t->m_primitive.m_key);
        continue;
      }
      const MoppSplitNode* split = node->asSplit();
      ASSERT_EQ(split->m_child0->m_parent, node);
      ASSERT_EQ(split->m_child1->m_parent, node);
      tree.push_back(-1 - (split - run.m_splitNodes.data()));
      tree.push_back(split->m_cutDirection->m_index);
      pending.push_back(split->m_child0);
      pending.push_back(split->m_child1);
    }
    EXPECT_EQ(run.m_splitter.freeNodeCount(), 2 * run.m_poolSize - nodes);
    if (reference.empty()) {
      reference = tree;
    } else {
      EXPECT_TRUE(tree == reference) << threads << " threads";
    }
  }
}

}  // namespace
