#pragma once
// Counted handles. Objects count their strong handles (`Ref`) themselves; `WeakRef` sees an
// object only while a strong handle keeps it alive. Links that point up the tree (targets,
// parents) are weak, so a tree holds no cycles and frees itself when its root goes.
//
// Ownership of NIF objects: a NIF object is born with no reference, and every Ref(T*) adds one, so
// `Ref<T> r = new T` owns the new object and the last Ref to go frees it. A raw pointer from `new`
// goes into a Ref at once. (Kit objects follow the other rule: see kit/KitRef.h.)

#include <cstddef>
#include <functional>
#include <type_traits>
#include <utility>

namespace nif {

class RefObject;

namespace detail {
struct WeakCtl {
  const RefObject* obj;
  int count;
};
}  // namespace detail

class RefObject {
 public:
  RefObject() = default;
  RefObject(const RefObject&) = delete;
  RefObject& operator=(const RefObject&) = delete;

  void AddRef() const { ++m_refs; }
  void SubtractRef() const;
  int GetNumRefs() const { return m_refs; }
  detail::WeakCtl* WeakControl() const;

 protected:
  virtual ~RefObject();

 private:
  mutable int m_refs = 0;
  mutable detail::WeakCtl* m_weak = nullptr;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : m_ptr(p) {
    if (m_ptr) m_ptr->AddRef();
  }
  Ref(const Ref& o) : Ref(o.m_ptr) {}
  Ref(Ref&& o) noexcept : m_ptr(o.m_ptr) { o.m_ptr = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(o.get()) {}
  ~Ref() {
    if (m_ptr) m_ptr->SubtractRef();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(m_ptr, o.m_ptr);
    return *this;
  }

  T* get() const { return m_ptr; }
  T* operator->() const { return m_ptr; }
  T& operator*() const { return *m_ptr; }
  explicit operator bool() const { return m_ptr != nullptr; }
  operator T*() const { return m_ptr; }

 private:
  T* m_ptr = nullptr;
};

template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  explicit WeakRef(const T* p) { reset(p); }
  WeakRef(const WeakRef& o) : m_ctl(o.m_ctl) {
    if (m_ctl) ++m_ctl->count;
  }
  WeakRef& operator=(const WeakRef& o) {
    WeakRef tmp(o);
    std::swap(m_ctl, tmp.m_ctl);
    return *this;
  }
  ~WeakRef() { release(); }

  void reset(const T* p = nullptr) {
    release();
    if (p) {
      m_ctl = p->WeakControl();
      ++m_ctl->count;
    }
  }
  // The object, or null when it was freed or never set.
  T* get() const { return m_ctl && m_ctl->obj ? const_cast<T*>(static_cast<const T*>(m_ctl->obj)) : nullptr; }

 private:
  void release() {
    if (m_ctl && --m_ctl->count == 0) delete m_ctl;
    m_ctl = nullptr;
  }
  detail::WeakCtl* m_ctl = nullptr;
};

// A handle to `p` as a T when its object is a T (or derives from it), else null.
template <class T, class U>
Ref<T> DynamicCast(const Ref<U>& p) {
  return Ref<T>(dynamic_cast<T*>(p.get()));
}
template <class T, class U>
Ref<T> DynamicCast(U* p) {
  return Ref<T>(dynamic_cast<T*>(p));
}
template <class T, class U>
Ref<T> StaticCast(const Ref<U>& p) {
  return Ref<T>(static_cast<T*>(p.get()));
}

}  // namespace nif

namespace std {
template <class T>
struct hash<nif::Ref<T>> {
  size_t operator()(const nif::Ref<T>& r) const { return std::hash<T*>()(r.get()); }
};
}  // namespace std
