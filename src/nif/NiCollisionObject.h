/*
 * Collision objects hang off a scene object and point back to it through their target, and the bhk
 * level adds a body link. Only bhkCollisionObject has a public constructor for new objects.
 */
#pragma once

#include "nif/NiObject.h"

namespace nif {

class NiAVObject;
class bhkWorldObject;

// Collision attached to a scene object; the target points back to that object.
class NiCollisionObject : public NiObject {
 public:
  Ref<NiAVObject> GetTarget() const;
  void SetTarget(NiAVObject* target);

 protected:
  // This constructor is protected so that objects of a given schema type are made only through the
  // factory, which passes in the definition.
  explicit NiCollisionObject(const Type& t) : NiObject(t) {}
  friend struct detail::Factory;
};

class bhkNiCollisionObject : public NiCollisionObject {
 public:
  Ref<bhkWorldObject> GetBody() const;
  void SetBody(bhkWorldObject* body);

 protected:
  explicit bhkNiCollisionObject(const Type& t) : NiCollisionObject(t) {}
  friend struct detail::Factory;
};

class bhkCollisionObject : public bhkNiCollisionObject {
 public:
  bhkCollisionObject();

 protected:
  explicit bhkCollisionObject(const Type& t) : bhkNiCollisionObject(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
