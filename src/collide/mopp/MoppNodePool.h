// The split and terminal nodes of one MOPP compile, in its work block.
#pragma once

#include <atomic>
#include <mutex>

#include "collide/mopp/MoppTreeNode.h"

// Nodes are handed out from the end of each pool down, and nodes given back wait on free lists that
// are used first: the order of free lists linked over the whole pools, without touching every node
// up front. Subtrees split in parallel hand nodes out from parts of the pools of their own (carve);
// the lock guards the free lists meanwhile. Nodes come out as they are; the splitter sets them up.
class MoppNodePool {
 public:
  // Parts [low, high) of the two pools that one piece of the split hands nodes out from.
  struct Part {
    int m_splitLow;
    int m_splitHigh;
    int m_terminalLow;
    int m_terminalHigh;
  };

  // Starts over with `count` nodes in each pool and returns the part that holds all of them.
  Part reset(MoppSplitNode* splitNodes, MoppTerminalNode* terminalNodes, int count);

  // The first free node of the kind, else the highest one of the part; null when both are empty.
  MoppSplitNode* takeSplitNode(Part& part);
  MoppTerminalNode* takeTerminalNode(Part& part);
  // Puts the node on the free list of its kind; a null node is ignored.
  void release(MoppTreeNode* node);

  // Moves the lowest nodes of `part` that a subtree over `slots` record slots may need (as many
  // terminals as slots, one split node fewer) into a part of their own. The parts follow from the
  // record ranges alone, so every node is the same one on any number of threads.
  static Part carve(Part& part, int slots);
  // The nodes a finished part did not hand out are free from now on.
  void retire(const Part& part);

  // Free nodes of each kind; exact once every part is retired.
  int freeSplitCount() const;
  int freeTerminalCount() const;

 private:
  MoppSplitNode* m_splitNodes = nullptr;
  MoppTerminalNode* m_terminalNodes = nullptr;
  mutable std::mutex m_lock;
  std::atomic<bool> m_anyFree{false};  // some node waits on a free list
  MoppSplitNode* m_freeSplitHead = nullptr;
  int m_freeSplitCount = 0;
  MoppTerminalNode* m_freeTerminalHead = nullptr;
  int m_freeTerminalCount = 0;
  int m_retiredSplits = 0;  // left over in retired parts
  int m_retiredTerminals = 0;
};
