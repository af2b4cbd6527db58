#include "nif/Ref.h"

#include <vector>

namespace nif {

namespace {
// Freeing a long chain of blocks recursively could exhaust the stack; objects whose count
// drops to zero while another is being freed wait here and are freed in a loop instead.
thread_local bool tDraining = false;
thread_local std::vector<const RefObject*>* tPending = nullptr;
}  // namespace

void RefObject::SubtractRef() const {
  if (--m_refs != 0) return;
  if (tDraining) {
    if (!tPending) tPending = new std::vector<const RefObject*>();
    tPending->push_back(this);
    return;
  }
  tDraining = true;
  delete this;
  while (tPending && !tPending->empty()) {
    const RefObject* next = tPending->back();
    tPending->pop_back();
    delete next;
  }
  delete tPending;
  tPending = nullptr;
  tDraining = false;
}

detail::WeakCtl* RefObject::WeakControl() const {
  if (!m_weak) m_weak = new detail::WeakCtl{this, 1};  // the object's own share
  return m_weak;
}

RefObject::~RefObject() {
  if (m_weak) {
    m_weak->obj = nullptr;
    if (--m_weak->count == 0) delete m_weak;
  }
}

}  // namespace nif
