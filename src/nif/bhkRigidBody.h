#pragma once

#include "nif/Types.h"
#include "nif/bhkRefObject.h"

namespace nif {

// A physics object with a shape.
class bhkWorldObject : public bhkSerializable {
 public:
  Ref<bhkShape> GetShape() const;
  void SetShape(bhkShape* shape);

 protected:
  explicit bhkWorldObject(const Type& t) : bhkSerializable(t) {}
  friend struct detail::Factory;
};

class bhkEntity : public bhkWorldObject {
 protected:
  explicit bhkEntity(const Type& t) : bhkWorldObject(t) {}
  friend struct detail::Factory;
};

class bhkRigidBody : public bhkEntity {
 public:
  bhkRigidBody();

  // "Translation" and "Rotation" of the body's "Rigid Body Info".
  Vector4 GetTranslation() const;
  void SetTranslation(const Vector4& translation);
  Quaternion GetRotation() const;
  void SetRotation(const Quaternion& rotation);

 protected:
  explicit bhkRigidBody(const Type& t) : bhkEntity(t) {}
  friend struct detail::Factory;
};

// A rigid body that applies its own translation and rotation.
class bhkRigidBodyT : public bhkRigidBody {
 public:
  bhkRigidBodyT();

 protected:
  explicit bhkRigidBodyT(const Type& t) : bhkRigidBody(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
