#include <gtest/gtest.h>

#include <vector>

#include "collide/mopp/MoppNodePool.h"

namespace {

struct Pools {
  explicit Pools(int n) : splits(std::size_t(n)), terminals(std::size_t(n)) {}
  std::vector<MoppSplitNode> splits;
  std::vector<MoppTerminalNode> terminals;
};

// Nodes come from the top of a part; a node given back is handed out before the part's next one.
TEST(MoppNodePool, HandsOutFromTheTopAndGivenBackNodesFirst) {
  Pools pools(4);
  MoppNodePool pool;
  MoppNodePool::Part part = pool.reset(pools.splits.data(), pools.terminals.data(), 4);
  MoppSplitNode* first = pool.takeSplitNode(part);
  EXPECT_EQ(first, &pools.splits[3]);
  EXPECT_EQ(pool.takeTerminalNode(part), &pools.terminals[3]);
  first->m_isTerminal = false;
  pool.release(first);
  pool.release(nullptr);
  EXPECT_EQ(pool.takeSplitNode(part), first);
  EXPECT_EQ(pool.takeSplitNode(part), &pools.splits[2]);
  pool.retire(part);
  EXPECT_EQ(pool.freeSplitCount(), 2);
  EXPECT_EQ(pool.freeTerminalCount(), 3);
}

// A carved part holds the lowest nodes a subtree over its slots may need, and never more than the
// part it is cut from; what is left of both runs out, and then no node comes.
TEST(MoppNodePool, CarvedPartsTakeTheLowestNodesWithinTheirPart) {
  struct Case {
    int nodes;
    int slots;
    int carvedSplits;
    int carvedTerminals;
  } cases[] = {{10, 4, 3, 4}, {10, 1, 0, 1}, {3, 5, 3, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.nodes << " nodes, " << c.slots << " slots");
    Pools pools(c.nodes);
    MoppNodePool pool;
    MoppNodePool::Part rest = pool.reset(pools.splits.data(), pools.terminals.data(), c.nodes);
    MoppNodePool::Part carved = MoppNodePool::carve(rest, c.slots);
    EXPECT_EQ(carved.m_splitLow, 0);
    EXPECT_EQ(carved.m_splitHigh, c.carvedSplits);
    EXPECT_EQ(carved.m_terminalHigh, c.carvedTerminals);
    EXPECT_EQ(rest.m_splitLow, c.carvedSplits);
    EXPECT_EQ(rest.m_terminalLow, c.carvedTerminals);
    int taken = 0;
    while (pool.takeTerminalNode(carved) != nullptr) ++taken;
    while (pool.takeTerminalNode(rest) != nullptr) ++taken;
    EXPECT_EQ(taken, c.nodes);
    pool.retire(carved);
    pool.retire(rest);
    EXPECT_EQ(pool.freeTerminalCount(), 0);
    EXPECT_EQ(pool.freeSplitCount(), c.nodes);
  }
}

}  // namespace
