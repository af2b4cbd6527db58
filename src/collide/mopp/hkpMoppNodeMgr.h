// Owner of the split-tree nodes: it hands them out of the work block and takes back the nodes of
// subtrees that failed.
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
