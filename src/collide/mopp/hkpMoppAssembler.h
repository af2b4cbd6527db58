// Turns a split tree into MOPP byte code.
#pragma once

#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/MoppTreeNode.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkReferencedObject.h"

class hkpMoppNodeMgr;

class hkpMoppAssembler : public hkReferencedObject {
 public:
  // MoppCutDirection::TABLE_SIZE.
  virtual int cutDirectionCount() const = 0;
  virtual const MoppCutDirection* cutDirections() const = 0;

  // Writes the byte code of the tree, giving nodes back through the node manager.
  virtual void emitTree(MoppTreeNode* root, hkpMoppNodeMgr* nodeManager, int nodeLimit) = 0;

  // The code's origin (x, y, z) and scale (w) for the tree.
  virtual void computeCodeInfo(const MoppTreeNode* root, hkpMoppCode::CodeInfo& info) = 0;
};
