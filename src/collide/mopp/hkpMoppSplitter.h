// Builds the split tree of a MOPP compile and has the assembler emit it.
#pragma once

#include "collide/mopp/MoppPrimitiveRecord.h"
#include "collide/mopp/MoppSplitterSettings.h"
#include "collide/mopp/MoppTreeNode.h"
#include "collide/mopp/hkpMoppNodeMgr.h"

class hkpMoppAssembler;
class hkpMoppCostFunction;
class hkpMoppMediator;

// The parts of the compile's work buffer the splitter works in.
struct MoppSplitterWorkAreas {
  MoppPrimitiveRecord* m_primitives;  // the mediator filled the first primitiveCount() of them
  int m_primitiveCapacity;            // primitiveCount() + spare budget
  MoppSplitNode* m_splitNodes;
  MoppTerminalNode* m_terminalNodes;
  int m_nodeCapacity;  // nodes in each of the two pools
};

class hkpMoppSplitter : public hkpMoppNodeMgr {
 public:
  // Returns the root of the finished tree (after handing it to the assembler's emitTree), or
  // null when some node found no cut.
  virtual MoppTreeNode* splitTree(hkpMoppMediator* mediator, hkpMoppCostFunction* costFunction,
                                  hkpMoppAssembler* assembler, const MoppSplitterSettings& settings,
                                  const MoppSplitterWorkAreas& areas) = 0;
};
