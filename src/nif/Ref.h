#pragma once
// Counted handles. Objects count their strong handles (`Ref`) themselves; `WeakRef` sees an
// object only while a strong handle keeps it alive. Links that point up the tree (targets,
// parents) are weak, so a tree holds no cycles and frees itself when its root goes.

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

  void AddRef() const { ++refs_; }
  void SubtractRef() const;
  int GetNumRefs() const { return refs_; }
  detail::WeakCtl* WeakControl() const;

 protected:
  virtual ~RefObject();

 private:
  mutable int refs_ = 0;
  mutable detail::WeakCtl* weak_ = nullptr;
};

template <class T>
class Ref {
 public:
  Ref() = default;
  Ref(std::nullptr_t) {}
  Ref(T* p) : p_(p) {
    if (p_) p_->AddRef();
  }
  Ref(const Ref& o) : Ref(o.p_) {}
  Ref(Ref&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
  Ref(const Ref<U>& o) : Ref(o.get()) {}
  ~Ref() {
    if (p_) p_->SubtractRef();
  }
  Ref& operator=(Ref o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  explicit operator bool() const { return p_ != nullptr; }
  operator T*() const { return p_; }

 private:
  T* p_ = nullptr;
};

template <class T>
class WeakRef {
 public:
  WeakRef() = default;
  explicit WeakRef(const T* p) { reset(p); }
  WeakRef(const WeakRef& o) : ctl_(o.ctl_) {
    if (ctl_) ++ctl_->count;
  }
  WeakRef& operator=(const WeakRef& o) {
    WeakRef tmp(o);
    std::swap(ctl_, tmp.ctl_);
    return *this;
  }
  ~WeakRef() { release(); }

  void reset(const T* p = nullptr) {
    release();
    if (p) {
      ctl_ = p->WeakControl();
      ++ctl_->count;
    }
  }
  // The object, or null when it was freed or never set.
  T* get() const { return ctl_ && ctl_->obj ? const_cast<T*>(static_cast<const T*>(ctl_->obj)) : nullptr; }

 private:
  void release() {
    if (ctl_ && --ctl_->count == 0) delete ctl_;
    ctl_ = nullptr;
  }
  detail::WeakCtl* ctl_ = nullptr;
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
