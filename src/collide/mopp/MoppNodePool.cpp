/*
 * Hands out split and terminal nodes from the two arrays passed to reset, taking from the top of a
 * Part and reusing released nodes first. Released nodes are linked through their m_parent field.
 * The lock guards those lists and the counters while parts are split among threads.
 */
#include "collide/mopp/MoppNodePool.h"

#include "kit/hkMath.h"

MoppNodePool::Part MoppNodePool::reset(MoppSplitNode* splitNodes, MoppTerminalNode* terminalNodes,
                                       int count) {
  std::lock_guard<std::mutex> hold(m_lock);
  m_splitNodes = splitNodes;
  m_terminalNodes = terminalNodes;
  m_anyFree = false;
  m_freeSplitHead = nullptr;
  m_freeSplitCount = 0;
  m_freeTerminalHead = nullptr;
  m_freeTerminalCount = 0;
  m_retiredSplits = 0;
  m_retiredTerminals = 0;
  return Part{0, count, 0, count};
}

MoppSplitNode* MoppNodePool::takeSplitNode(Part& part) {
  // m_anyFree is set by release and cleared only by reset; it spares the lock while nothing has
  // been released.
  if (m_anyFree) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (MoppSplitNode* node = m_freeSplitHead) {
      m_freeSplitHead = static_cast<MoppSplitNode*>(node->m_parent);
      --m_freeSplitCount;
      return node;
    }
  }
  // Nodes go from the top down: a part [0, 4) gives 3, 2, 1, 0, then null.
  if (part.m_splitHigh <= part.m_splitLow) return nullptr;
  return &m_splitNodes[--part.m_splitHigh];
}

MoppTerminalNode* MoppNodePool::takeTerminalNode(Part& part) {
  if (m_anyFree) {
    std::lock_guard<std::mutex> hold(m_lock);
    if (MoppTerminalNode* node = m_freeTerminalHead) {
      m_freeTerminalHead = static_cast<MoppTerminalNode*>(node->m_parent);
      --m_freeTerminalCount;
      return node;
    }
  }
  if (part.m_terminalHigh <= part.m_terminalLow) return nullptr;
  return &m_terminalNodes[--part.m_terminalHigh];
}

void MoppNodePool::release(MoppTreeNode* node) {
  if (node == nullptr) return;
  std::lock_guard<std::mutex> hold(m_lock);
  m_anyFree = true;
  if (node->m_isTerminal) {
    // The link overwrites m_parent, so a released node's old parent is lost.
    node->m_parent = m_freeTerminalHead;
    m_freeTerminalHead = static_cast<MoppTerminalNode*>(node);
    ++m_freeTerminalCount;
  } else {
    node->m_parent = m_freeSplitHead;
    m_freeSplitHead = static_cast<MoppSplitNode*>(node);
    ++m_freeSplitCount;
  }
}

// For splits [0, 10), terminals [0, 10) and 4 slots, the carved part is splits [0, 3) and
// terminals [0, 4), leaving [3, 10) and [4, 10). Each high is capped at the part's own.
MoppNodePool::Part MoppNodePool::carve(Part& part, int slots) {
  Part lowest{part.m_splitLow, 0, part.m_terminalLow, 0};
  lowest.m_splitHigh = hkMath::min2(part.m_splitHigh, part.m_splitLow + slots - 1);
  lowest.m_terminalHigh = hkMath::min2(part.m_terminalHigh, part.m_terminalLow + slots);
  part.m_splitLow = lowest.m_splitHigh;
  part.m_terminalLow = lowest.m_terminalHigh;
  return lowest;
}

void MoppNodePool::retire(const Part& part) {
  std::lock_guard<std::mutex> hold(m_lock);
  // Only counted; the nodes themselves are not linked onto the free lists.
  m_retiredSplits += part.m_splitHigh - part.m_splitLow;
  m_retiredTerminals += part.m_terminalHigh - part.m_terminalLow;
}

int MoppNodePool::freeSplitCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_retiredSplits + m_freeSplitCount;
}

int MoppNodePool::freeTerminalCount() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_retiredTerminals + m_freeTerminalCount;
}
