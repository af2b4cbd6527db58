// Owner of the split-tree nodes: the assembler gives nodes back through it while it emits.
#pragma once

#include "collide/mopp/MoppTreeNode.h"
#include "kit/hkReferencedObject.h"

class hkpMoppNodeMgr : public hkReferencedObject {
 public:
  // Puts the node on the free list of its kind and returns it; a null node is ignored.
  virtual MoppTreeNode* releaseNode(MoppTreeNode* node) = 0;

  // Free split nodes plus free terminal nodes.
  virtual int freeNodeCount() = 0;
};
