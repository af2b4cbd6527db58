#pragma once

#include "nif/NiObjectNET.h"
#include "nif/Types.h"

namespace nif {

class NiCollisionObject;
class NiNode;

// A scene object with a local transform and an optional collision object.
class NiAVObject : public NiObjectNET {
 public:
  // Translation, rotation and uniform scale as one matrix: p maps to (p · scale) · R + T.
  Matrix44 GetLocalTransform() const;
  Vector3 GetLocalTranslation() const;
  void SetLocalTranslation(const Vector3& t);
  Matrix33 GetLocalRotation() const;
  void SetLocalRotation(const Matrix33& r);
  float GetLocalScale() const;
  void SetLocalScale(float s);
  uint32_t GetFlags() const;
  void SetFlags(uint32_t flags);

  Ref<NiCollisionObject> GetCollisionObject() const;
  // Attaches `obj` (null detaches): its target becomes this object and the collision object
  // held before loses its target. Throws NifError when `obj` already has a target.
  void SetCollisionObject(NiCollisionObject* obj);

  // The node whose children list holds this object (the last one read or added), or null.
  Ref<NiNode> GetParent() const;

 protected:
  explicit NiAVObject(const Type& t);

 private:
  friend class NiNode;
  friend struct detail::Factory;
  friend struct detail::ReadAccess;
  WeakRef<NiObject> m_parent;
};

}  // namespace nif
