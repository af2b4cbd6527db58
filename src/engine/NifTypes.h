#pragma once

// The NIF layer's types that the engine's operations take. Until the engine is linked with the
// NIF layer, these are stand-ins with the same names: an empty counted handle and opaque block
// classes. Replace this header's body by the NIF layer's own headers when connecting the two.

namespace nif {

class NiNode;
class NiTriShape;
class bhkCollisionObject;
class bhkMoppBvTreeShape;
class bhkCompressedMeshShapeData;
struct Matrix44;

template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

}  // namespace nif
