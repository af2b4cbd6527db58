/*
 * Implements the name, transform, flags and collision accessors of scene blocks and the child list
 * of nodes. Each accessor reads or writes one schema field, found through a FieldKey whose index
 * is looked up once per block type. A node's "Children" links and its "Num Children" count are
 * always rewritten together, and the child's parent handle is set or cleared in the same call, so
 * the three stay in step. Attaching a collision object updates both sides: the block's link and
 * the object's target change together. AddChild first walks refs down from the child, so a node
 * can never end up below itself.
 */
#include "nif/NiNode.h"

#include <algorithm>
#include <unordered_set>

#include "nif/Codec.h"
#include "nif/NiCollisionObject.h"

namespace nif {

namespace {
// Keys for the fields used in this file; each key takes the next key id when it is constructed.
struct AV {
  detail::FieldKey name{"Name"};
  detail::FieldKey flags{"Flags"};
  detail::FieldKey translation{"Translation"};
  detail::FieldKey rotation{"Rotation"};
  detail::FieldKey scale{"Scale"};
  detail::FieldKey collision{"Collision Object"};
  detail::FieldKey numChildren{"Num Children"};
  detail::FieldKey children{"Children"};
};
// The function-local static makes the keys once, on first use, so every block type shares the same
// key ids.
const AV& F() {
  static const AV f;
  return f;
}

// True when `target` is `from` or lies below it through refs.
bool Reaches(const NiObject* from, const NiObject* target) {
  // Depth-first search over each block's refs, using an explicit stack. The target test comes
  // before the seen check, so the search stops at the first hit, and a block reached twice is
  // expanded only once, which also ends the search on a cycle.
  std::vector<const NiObject*> stack{from};
  std::unordered_set<const NiObject*> seen;
  while (!stack.empty()) {
    const NiObject* o = stack.back();
    stack.pop_back();
    if (o == target) return true;
    if (!seen.insert(o).second) continue;
    detail::ForEachRef(o->Fields(), [&](RefObject* r) { stack.push_back(static_cast<const NiObject*>(r)); });
  }
  return false;
}
}  // namespace

// ---- NiObjectNET

std::string NiObjectNET::GetName() const {
  return GetString(Idx(F().name));
}
void NiObjectNET::SetName(const std::string& name) {
  SetString(Idx(F().name), name);
}

// ---- NiAVObject

NiAVObject::NiAVObject(const Type& t) : NiObjectNET(t) {
  // Blocks made in memory get scale 1 and an identity rotation; a block being read takes these
  // values from the file instead.
  if (!BeingRead()) {
    SetLocalScale(1.0f);
    SetLocalRotation(Matrix33::Identity());
  }
}

Matrix44 NiAVObject::GetLocalTransform() const {
  return Matrix44(GetLocalTranslation(), GetLocalRotation(), GetLocalScale());
}
Vector3 NiAVObject::GetLocalTranslation() const {
  return GetValue<Vector3>(Idx(F().translation));
}
void NiAVObject::SetLocalTranslation(const Vector3& t) {
  SetValue(Idx(F().translation), t);
}
Matrix33 NiAVObject::GetLocalRotation() const {
  return GetValue<Matrix33>(Idx(F().rotation));
}
void NiAVObject::SetLocalRotation(const Matrix33& r) {
  SetValue(Idx(F().rotation), r);
}
float NiAVObject::GetLocalScale() const {
  return GetValue<float>(Idx(F().scale));
}
void NiAVObject::SetLocalScale(float s) {
  SetValue(Idx(F().scale), s);
}
uint32_t NiAVObject::GetFlags() const {
  return GetValue<uint32_t>(Idx(F().flags));
}
void NiAVObject::SetFlags(uint32_t flags) {
  SetValue(Idx(F().flags), flags);
}

Ref<NiCollisionObject> NiAVObject::GetCollisionObject() const {
  return DynamicCast<NiCollisionObject>(GetLink(Idx(F().collision)));
}

void NiAVObject::SetCollisionObject(NiCollisionObject* obj) {
  // Refuses any object that already has a target, including one already attached to this block, so
  // an object never has two owners.
  if (obj && obj->GetTarget())
    throw NifError("cannot attach " + obj->GetIDString() + " to " + GetIDString() +
                   ": it is already attached to " + obj->GetTarget()->GetIDString());
  Ref<NiCollisionObject> old = GetCollisionObject();
  // The previous object loses its target, so it no longer points back at this block.
  if (old && old.get() != obj) old->SetTarget(nullptr);
  SetLink(Idx(F().collision), obj);
  if (obj) obj->SetTarget(this);
}

Ref<NiNode> NiAVObject::GetParent() const {
  return DynamicCast<NiNode>(m_parent.get());
}

// ---- NiNode

NiNode::NiNode() : NiNode(TypeNamed("NiNode")) {}
NiNode::NiNode(const Type& t) : NiAVObject(t) {}
BSFadeNode::BSFadeNode() : NiNode(TypeNamed("BSFadeNode")) {}
RootCollisionNode::RootCollisionNode() : NiNode(TypeNamed("RootCollisionNode")) {}

void NiNode::AddChild(Ref<NiAVObject> child) {
  if (!child) throw NifError("cannot add a null child to " + GetIDString());
  // Adding this node itself, or any block above it, is refused. For a grandparent G, the refs from
  // G reach this node, so Reaches returns true.
  if (Reaches(child.get(), this))
    throw NifError("cannot add " + child->GetIDString() + " to " + GetIDString() +
                   ": the node would become its own ancestor");
  // The links are copied, extended and written back, and the count is set to the new size. With 2
  // children, both become 3. No duplicate check is made, so adding a present child stores it a
  // second time.
  std::vector<NiObject*> links = GetLinks(Idx(F().children));
  links.push_back(child.get());
  SetLinks(Idx(F().children), links);
  m_rec.SetScalar(Idx(F().numChildren), static_cast<int64_t>(links.size()));
  // Set after the lists are updated, so a throw above leaves the child's parent unchanged.
  child->m_parent.reset(this);
}

void NiNode::RemoveChild(Ref<NiAVObject> child) {
  if (!child) return;
  std::vector<NiObject*> links = GetLinks(Idx(F().children));
  // Erase-remove drops every position holding the child, which matches AddChild allowing
  // duplicates.
  links.erase(std::remove(links.begin(), links.end(), static_cast<NiObject*>(child.get())), links.end());
  SetLinks(Idx(F().children), links);
  m_rec.SetScalar(Idx(F().numChildren), static_cast<int64_t>(links.size()));
  // Cleared only when the parent is this node, so a child now owned by another node keeps that
  // parent.
  if (child->m_parent.get() == this) child->m_parent.reset();
}

std::vector<Ref<NiAVObject>> NiNode::GetChildren() const {
  std::vector<Ref<NiAVObject>> out;
  // Each position is kept; an empty link, or a block that is not an NiAVObject, becomes a null
  // handle.
  for (NiObject* o : GetLinks(Idx(F().children))) out.push_back(DynamicCast<NiAVObject>(o));
  return out;
}

void NiNode::ClearChildren() {
  // Parents are cleared first, because GetChildren reads the links that the next step empties.
  for (const Ref<NiAVObject>& c : GetChildren())
    if (c && c->m_parent.get() == this) c->m_parent.reset();
  SetLinks(Idx(F().children), {});
  m_rec.SetScalar(Idx(F().numChildren), 0);
}

}  // namespace nif
