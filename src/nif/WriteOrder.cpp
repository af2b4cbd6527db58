#include "nif/WriteOrder.h"

#include <unordered_map>

namespace nif {
namespace detail {

namespace {

bool IsHavok(const NiObject& o) {
  return o.GetType().GetTypeName().compare(0, 3, "bhk") == 0;
}

}  // namespace

std::vector<NiObject*> WriteOrder(NiObject* root) {
  std::vector<NiObject*> order;
  std::unordered_map<const NiObject*, bool> onPath;  // every block met; true while its refs are walked
  struct Frame {
    NiObject* obj;
    std::vector<NiObject*> refs;
    size_t next;
  };
  // An explicit stack: a fuzzed file can chain blocks deeper than the call stack would go.
  std::vector<Frame> stack;
  auto enter = [&](NiObject* o) {
    onPath[o] = true;
    if (!IsHavok(*o)) order.push_back(o);
    Frame fr{o, {}, 0};
    ForEachRef(o->Fields(), [&](RefObject* r) { fr.refs.push_back(static_cast<NiObject*>(r)); });
    stack.push_back(std::move(fr));
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next == top.refs.size()) {
      NiObject* done = top.obj;
      stack.pop_back();
      onPath[done] = false;
      if (IsHavok(*done)) order.push_back(done);
      continue;
    }
    NiObject* k = top.refs[top.next++];
    auto it = onPath.find(k);
    if (it == onPath.end())
      enter(k);
    else if (it->second)
      throw NifError("cannot write the tree: reference cycle, " + k->GetIDString() + " is its own ancestor");
  }
  return order;
}

}  // namespace detail
}  // namespace nif
