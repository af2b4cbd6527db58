// Nodes of the MOPP split tree. They live in the compile's work buffer and are handed out by
// the splitter's free lists, so they are plain records without constructors.
#pragma once

#include "collide/mopp/MoppPrimitiveRecord.h"
#include "kit/hkBaseTypes.h"

struct MoppCutDirection;
struct MoppSplitNode;
struct MoppTerminalNode;

struct MoppExtent {
  float m_min;
  float m_max;
};

// Head shared by both node kinds.
struct MoppTreeNode {
  // The parent split node, null at the root; while the node is free it links the free list.
  MoppTreeNode* m_parent;
  bool m_isTerminal;
  hkInt32 m_primitiveCount;
  MoppExtent m_extentX;  // of the node's primitives, radius included
  MoppExtent m_extentY;
  MoppExtent m_extentZ;
  hkUint32 m_minKey;
  hkUint32 m_maxKey;
  hkInt32 m_propertyCount;  // most property values any of its primitives reports
  hkUint32 m_propertyMin;   // range of property value 0
  hkUint32 m_propertyMax;

  // Work fields of the assembler.
  hkUint8 m_emitted;       // the node's code has been written in the current pass
  hkUint8 m_rescale;       // 1 when the node's code begins with a rescale
  hkUint8 m_doubleCut[3];  // per axis: 0 none, 1 8-bit double cut, 2 24-bit double cut
  hkInt32 m_chunkIndex;    // -1; 0 for the root; a chunk's index for a subtree moved into it
  hkInt32 m_coverMin[3];   // integer interval in which the subtree's terminals need no further cut
  hkInt32 m_coverMax[3];
  hkInt32 m_codePosition;  // -1 until written, then the generator size right after the node's code

  MoppExtent& extent(int axis) { return axis == 0 ? m_extentX : axis == 1 ? m_extentY : m_extentZ; }
  const MoppExtent& extent(int axis) const {
    return axis == 0 ? m_extentX : axis == 1 ? m_extentY : m_extentZ;
  }

  // What the splitter does to a node it takes from a free list; the covers are left alone.
  void resetWorkFields() {
    m_emitted = 0;
    m_rescale = 0;
    m_doubleCut[0] = m_doubleCut[1] = m_doubleCut[2] = 0;
    m_chunkIndex = -1;
    m_codePosition = -1;
  }

  MoppSplitNode* asSplit();
  const MoppSplitNode* asSplit() const;
  MoppTerminalNode* asTerminal();
  const MoppTerminalNode* asTerminal() const;
};

struct MoppTerminalNode : MoppTreeNode {
  MoppPrimitiveRecord m_primitive;
};

struct MoppSplitNode : MoppTreeNode {
  const MoppCutDirection* m_cutDirection;  // chosen table entry, null until a cut is found
  float m_rightCut;                        // lower bound of child1 along the cut direction (starts at 1e10)
  float m_leftCut;                         // upper bound of child0 along the cut direction
  float m_bestCost;                        // cost of the best cut so far (starts at 1e6)
  MoppTreeNode* m_child0;                  // primitives below the left cut
  MoppTreeNode* m_child1;                  // primitives above the right cut
  hkInt32 m_initialCount;                  // record count of the range the node was made for
};

inline MoppSplitNode* MoppTreeNode::asSplit() {
  return m_isTerminal ? nullptr : static_cast<MoppSplitNode*>(this);
}
inline const MoppSplitNode* MoppTreeNode::asSplit() const {
  return m_isTerminal ? nullptr : static_cast<const MoppSplitNode*>(this);
}
inline MoppTerminalNode* MoppTreeNode::asTerminal() {
  return m_isTerminal ? static_cast<MoppTerminalNode*>(this) : nullptr;
}
inline const MoppTerminalNode* MoppTreeNode::asTerminal() const {
  return m_isTerminal ? static_cast<const MoppTerminalNode*>(this) : nullptr;
}
