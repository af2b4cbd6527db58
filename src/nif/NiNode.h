#pragma once

#include <vector>

#include "nif/NiAVObject.h"

namespace nif {

// A scene node with an ordered list of children.
class NiNode : public NiAVObject {
 public:
  // A new empty node: identity transform, no name, no children.
  NiNode();
  // Appends `child` and makes this node its parent. Throws NifError for a null child or
  // one that would make the node its own ancestor.
  void AddChild(Ref<NiAVObject> child);
  // Removes every occurrence of `child`; clears its parent when it was this node.
  void RemoveChild(Ref<NiAVObject> child);
  // Copy of the child handles in stored order (null where a link is empty or not a
  // scene object).
  std::vector<Ref<NiAVObject>> GetChildren() const;
  void ClearChildren();

 protected:
  explicit NiNode(const Type& t);
  friend struct detail::Factory;
};

// The usual root node of a Skyrim mesh.
class BSFadeNode : public NiNode {
 public:
  BSFadeNode();

 protected:
  explicit BSFadeNode(const Type& t) : NiNode(t) {}
  friend struct detail::Factory;
};

// A node whose subtree is collision geometry of an older style.
class RootCollisionNode : public NiNode {
 public:
  RootCollisionNode();

 protected:
  explicit RootCollisionNode(const Type& t) : NiNode(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
