// Turns a split tree into MOPP byte code.
#pragma once

#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/MoppTreeNode.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkReferencedObject.h"

class hkpMoppAssembler : public hkReferencedObject {
 public:
  // MoppCutDirection::TABLE_SIZE.
  virtual int cutDirectionCount() const = 0;
  virtual const MoppCutDirection* cutDirections() const = 0;

  // Writes the byte code of the finished tree.
  virtual void emitTree(MoppTreeNode* root) = 0;

  // The code's origin (x, y, z) and scale (w) for the tree.
  virtual void computeCodeInfo(const MoppTreeNode* root, hkpMoppCode::CodeInfo& info) = 0;
};
