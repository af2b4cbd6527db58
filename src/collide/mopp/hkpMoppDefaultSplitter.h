// Builds the split tree of a MOPP compile top down and hands it to the assembler.
#pragma once

#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/MoppPrimitiveRange.h"
#include "collide/mopp/MoppStraddlerList.h"
#include "collide/mopp/hkpMoppCostFunction.h"
#include "collide/mopp/hkpMoppSplitter.h"

class hkpMoppDefaultSplitter : public hkpMoppSplitter {
 public:
  hkpMoppDefaultSplitter();
  ~hkpMoppDefaultSplitter() override = default;

  // Gives a node back to the free list of its kind; a null node is ignored.
  MoppTreeNode* releaseNode(MoppTreeNode* node) override;
  int freeNodeCount() override;

  // Splits the mediator's records into a tree, has the assembler emit it, and returns its root;
  // null when some node found no cut (the tree is then not emitted).
  MoppTreeNode* splitTree(hkpMoppMediator* mediator, hkpMoppCostFunction* costFunction,
                          hkpMoppAssembler* assembler, const MoppSplitterSettings& settings,
                          const MoppSplitterWorkAreas& areas) override;

  // In-place quicksort of records [lo, hi] by min; the order of equal records is part of the output.
  static void sortPrimitivesByMin(MoppPrimitiveRecord* records, int lo, int hi);

  int freeSplitNodeCount() const { return m_freeSplitCount; }
  int freeTerminalNodeCount() const { return m_freeTerminalCount; }

 private:
  static void sortRangeByMin(MoppPrimitiveRecord* records, int lo, int hi);

  MoppTreeNode* splitNode(MoppSplitNode* parent, const MoppPrimitiveRange& range, int side, int depth);
  void rankAxes(const MoppSplitNode* parent, int axes[3], float penalties[3]) const;
  void sweepDirection(MoppSplitNode* node, const MoppCutDirection* direction, const MoppPrimitiveRange& range,
                      const MoppExtent& extent, int depth);
  bool distributePrimitives(const MoppPrimitiveRange& range, MoppSplitNode* node, int depth,
                            MoppPrimitiveRange& range0, MoppPrimitiveRange& range1);
  void assignOverlapGroup(MoppPrimitiveRecord* records, const MoppSplitNode* node, int& end, int& upperStart,
                          int& bothStart, int slotEnd);
  MoppSplitNode* makeSplitNode();
  MoppTerminalNode* makeTerminalNode(MoppSplitNode* parent, const MoppPrimitiveRange& range);
  void computeNodeInfo(const MoppPrimitiveRange& range, MoppTreeNode* node);
  MoppTreeNode* failNode(MoppSplitNode* node);

  const MoppSplitterSettings* m_settings = nullptr;
  MoppStraddlerList* m_straddlers = nullptr;
  MoppSplitNode* m_freeSplitHead = nullptr;
  int m_freeSplitCount = 0;
  MoppTerminalNode* m_freeTerminalHead = nullptr;
  int m_freeTerminalCount = 0;
  hkpMoppCostFunction* m_costFunction = nullptr;
  hkpMoppAssembler* m_assembler = nullptr;
  hkpMoppMediator* m_mediator = nullptr;
  MoppTreeNode* m_root = nullptr;
  int m_numCutDirections = 0;
  const MoppCutDirection* m_cutDirections = nullptr;
  int m_rootBits = 0;
};
