// Holder of one reference to a kit object.
#pragma once

// Ownership of kit objects: a kit object (hkReferencedObject) is born holding one reference, and
// KitRef(T*) adopts that reference without adding one; share() adds a reference for an object held
// elsewhere too. A function that makes a kit object returns it in a KitRef, so no caller wraps or
// releases one by hand. (NIF objects follow the other rule: see nif/Ref.h.)
//
// Gives its reference up when it goes, also when an exception passes.
template <class T>
class KitRef {
 public:
  KitRef() = default;
  // Takes over the reference the caller holds (a new object's first one); adds none.
  explicit KitRef(T* object) : m_object(object) {}
  KitRef(KitRef&& other) noexcept : m_object(other.m_object) { other.m_object = nullptr; }
  KitRef& operator=(KitRef&& other) noexcept {
    if (this != &other) {
      reset();
      m_object = other.m_object;
      other.m_object = nullptr;
    }
    return *this;
  }
  KitRef(const KitRef&) = delete;
  KitRef& operator=(const KitRef&) = delete;
  ~KitRef() { reset(); }

  // A further reference to an object that stays held elsewhere too.
  static KitRef share(T* object) {
    if (object != nullptr) object->addReference();
    return KitRef(object);
  }

  void reset() {
    if (m_object != nullptr) m_object->removeReference();
    m_object = nullptr;
  }
  // Hands the reference to the caller.
  [[nodiscard]] T* release() {
    T* object = m_object;
    m_object = nullptr;
    return object;
  }
  T* get() const { return m_object; }
  T* operator->() const { return m_object; }
  T& operator*() const { return *m_object; }
  explicit operator bool() const { return m_object != nullptr; }

 private:
  T* m_object = nullptr;
};
