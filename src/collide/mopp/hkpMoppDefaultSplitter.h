// Builds the split tree of a MOPP compile top down and hands it to the assembler.
#pragma once

#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/MoppNodePool.h"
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

  // Exact once splitTree has returned.
  int freeSplitNodeCount() const;
  int freeTerminalNodeCount() const;

 private:
  // What one thread of the split works with: its straddler list, and the parts of the node pools it
  // hands nodes out from.
  struct SplitContext {
    MoppStraddlerList* m_straddlers;
    MoppNodePool::Part m_nodes;
  };

  MoppTreeNode* splitNode(MoppSplitNode* parent, const MoppPrimitiveRange& range, int side, int depth,
                          SplitContext& context);
  // Builds child1 over range1, then child0 over range0; large ranges are built in parallel.
  void splitChildren(MoppSplitNode* node, const MoppPrimitiveRange& range0, const MoppPrimitiveRange& range1,
                     int depth, SplitContext& context);
  void rankAxes(const MoppSplitNode* parent, int axes[3], float penalties[3]) const;
  void sweepDirection(MoppSplitNode* node, const MoppCutDirection* direction, const MoppPrimitiveRange& range,
                      const MoppExtent& extent, int depth, MoppStraddlerList& straddlers);
  bool distributePrimitives(const MoppPrimitiveRange& range, MoppSplitNode* node, int depth,
                            MoppPrimitiveRange& range0, MoppPrimitiveRange& range1);
  void assignOverlapGroup(MoppPrimitiveRecord* records, const MoppSplitNode* node, int& end, int& upperStart,
                          int& bothStart, int slotEnd);
  MoppSplitNode* makeSplitNode(SplitContext& context);
  MoppTerminalNode* makeTerminalNode(MoppSplitNode* parent, const MoppPrimitiveRange& range,
                                     SplitContext& context);
  void computeNodeInfo(const MoppPrimitiveRange& range, MoppTreeNode* node);
  MoppTreeNode* failNode(MoppSplitNode* node);

  const MoppSplitterSettings* m_settings = nullptr;
  MoppNodePool m_nodes;  // free split nodes and free terminal nodes
  hkpMoppCostFunction* m_costFunction = nullptr;
  hkpMoppAssembler* m_assembler = nullptr;
  hkpMoppMediator* m_mediator = nullptr;
  MoppTreeNode* m_root = nullptr;
  int m_numCutDirections = 0;
  const MoppCutDirection* m_cutDirections = nullptr;
  int m_rootBits = 0;
};
