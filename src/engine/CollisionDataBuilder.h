// Runs the collision data generation over a conversion's geometries.
#pragma once

#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "engine/NifCollisionUtility.h"

namespace Vennatrope {

// Holds one reference to a kit object and gives it up when it goes.
template <class T>
class KitRef {
 public:
  KitRef() = default;
  explicit KitRef(T* object) : object_(object) {}
  KitRef(KitRef&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  KitRef& operator=(KitRef&& other) noexcept {
    if (this != &other) {
      reset();
      object_ = other.object_;
      other.object_ = nullptr;
    }
    return *this;
  }
  KitRef(const KitRef&) = delete;
  KitRef& operator=(const KitRef&) = delete;
  ~KitRef() { reset(); }

  void reset() {
    if (object_ != nullptr) object_->removeReference();
    object_ = nullptr;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

struct BuiltCollision {
  KitRef<hkpCompressedMeshShape> shape;
  KitRef<hkpMoppCode> code;  // null when no code could be built
  hkpCompressedMeshShape::LimitsResult limits = hkpCompressedMeshShape::LIMITS_OK;
};

class CollisionDataBuilder {
 public:
  // Quantisation the builder works with.
  static constexpr float ERROR = 0.001f;
  static constexpr int BITS_PER_INDEX = 17;

  // One subpart per geometry (identity transforms, triangle materials as given); then, when the
  // mesh is within its limits, the MOPP code with chunk subdivision and the two-sided welding
  // codes. A mesh beyond its limits gets neither code nor welding.
  static BuiltCollision build(const GeometryList& geometries);
};

}  // namespace Vennatrope
