#include "nif/WriteOrder.h"

#include <unordered_map>
#include <unordered_set>

namespace nif {
namespace detail {

namespace {

bool IsHavok(const NiObject& o) {
  return o.GetType().GetTypeName().compare(0, 3, "bhk") == 0;
}

// The structs in which a constraint names the bodies it joins.
bool IsConstraintInfo(const schema::CompoundDef& def) {
  return def.Name() == "bhkConstraintCInfo" || def.Name() == "bhkConstraintChainCInfo";
}

void CollectEntities(const Record& r, bool inInfo, std::vector<NiObject*>& out) {
  for (size_t i = 0; i < r.slots.size(); ++i) {
    const schema::FieldDef& f = r.def->fields[i];
    const Slot& s = r.slots[i];
    if (f.storage == schema::Storage::Link && inInfo && f.basic->kind == schema::Kind::Ptr) {
      for (uint32_t k = 0; k < s.count; ++k)
        if (RefObject* e = r.links[s.begin + k].ptr.get()) out.push_back(static_cast<NiObject*>(e));
    } else if (f.storage == schema::Storage::Rec) {
      for (uint32_t k = 0; k < s.count; ++k)
        CollectEntities(r.recs[s.begin + k], inInfo || IsConstraintInfo(*f.compound), out);
    }
  }
}

// Every block `root` reaches through refs.
std::unordered_set<const NiObject*> Reached(NiObject* root) {
  std::unordered_set<const NiObject*> seen{root};
  std::vector<NiObject*> stack{root};
  while (!stack.empty()) {
    NiObject* o = stack.back();
    stack.pop_back();
    ForEachRef(o->Fields(), [&](RefObject* r) {
      NiObject* k = static_cast<NiObject*>(r);
      if (seen.insert(k).second) stack.push_back(k);
    });
  }
  return seen;
}

}  // namespace

std::vector<NiObject*> WriteOrder(NiObject* root) {
  std::vector<NiObject*> order;
  // Every block met: Walking while its refs are walked (its reaching itself is a cycle), Joining
  // while a constraint's bodies are walked, Done after.
  enum class Mark { Walking, Joining, Done };
  std::unordered_map<const NiObject*, Mark> marks;
  std::unordered_set<const NiObject*> listed;
  // Built on first need: whether a body a constraint names is written at all.
  std::unordered_set<const NiObject*> written;
  bool writtenKnown = false;
  struct Frame {
    NiObject* obj = nullptr;
    std::vector<NiObject*> refs;
    size_t next = 0;
    bool joining = false;
    std::vector<NiObject*> entities;
    size_t nextEntity = 0;
  };
  auto list = [&](NiObject* o) {
    if (listed.insert(o).second) order.push_back(o);
  };
  // An explicit stack: a fuzzed file can chain blocks deeper than the call stack would go.
  std::vector<Frame> stack;
  auto enter = [&](NiObject* o) {
    marks[o] = Mark::Walking;
    if (!IsHavok(*o)) list(o);
    Frame fr;
    fr.obj = o;
    ForEachRef(o->Fields(), [&](RefObject* r) { fr.refs.push_back(static_cast<NiObject*>(r)); });
    stack.push_back(std::move(fr));
  };
  enter(root);
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.refs.size()) {
      NiObject* k = top.refs[top.next++];
      auto it = marks.find(k);
      if (it == marks.end())
        enter(k);
      else if (it->second == Mark::Walking)
        throw NifError("cannot write the tree: reference cycle, " + k->GetIDString() +
                       " is its own ancestor");
      continue;
    }
    // A constraint comes after the bodies it joins, as game files list it: a body still waiting
    // for its refs (the one that holds the constraint) is listed now, one not met yet is walked
    // first when the tree holds it.
    if (!top.joining) {
      top.joining = true;
      marks[top.obj] = Mark::Joining;
      if (IsHavok(*top.obj)) CollectEntities(top.obj->Fields(), false, top.entities);
    }
    bool entered = false;
    while (!entered && top.nextEntity < top.entities.size()) {
      NiObject* e = top.entities[top.nextEntity++];
      auto it = marks.find(e);
      if (it != marks.end()) {
        if (it->second == Mark::Walking) list(e);
        continue;
      }
      if (!writtenKnown) {
        written = Reached(root);
        writtenKnown = true;
      }
      if (written.count(e)) {
        enter(e);  // invalidates `top`
        entered = true;
      }
    }
    if (entered) continue;
    NiObject* done = top.obj;
    stack.pop_back();
    marks[done] = Mark::Done;
    list(done);
  }
  return order;
}

}  // namespace detail
}  // namespace nif
