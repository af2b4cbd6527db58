/*
 * Runs one box through the shared MoppQueryWalk interpreter, its path state being the box's lo/hi
 * at the current level. Walk<false> collects every key it reaches; Walk<true> counts m_wanted down
 * in hand and, once it reaches zero, makes every test report no side and no cut, so the walk stops
 * with the first maxKeys keys. The public entry points return on null or empty code before
 * building a Walk.
 */
#include "collide/mopp/MoppAabbQueryMachine.h"

#include "collide/mopp/MoppQueryArithmetic.h"
#include "collide/mopp/MoppQueryWalk.h"
#include "collide/mopp/hkpMoppCode.h"

// The walk of one box. With kFirstKeysOnly it takes a number of keys wanted and reaches no side
// of a split once it has them, which ends every path.
template <bool kFirstKeysOnly>
class MoppAabbQueryMachine::Walk : private MoppQueryWalk<Walk<kFirstKeysOnly>> {
  using Base = MoppQueryWalk<Walk<kFirstKeysOnly>>;
  using typename Base::Context;
  using typename Base::Sides;

 public:
  Walk(hkArray<hkpShapeKey>& keys, const hkUint8* data, hkUint32 size, int wanted)
      : Base(data, size), m_keys(keys), m_wanted(wanted) {}

  void run(const hkVector4& offset, const hkAabb& box) {
    // A request for zero or fewer keys appends nothing and skips the conversion.
    if (kFirstKeysOnly && m_wanted <= 0) return;
    if (!mopp_query::boxToCodeSpace(offset, box, m_min24, m_max24)) return;
    Context root{};
    for (int i = 0; i < 3; ++i) {
      // The root level uses shift 16 and no offset, the values levelAfterRescale computes for
      // scaleShift 0 and zero offsets.
      root.boxes.lo[i] = m_min24[i] >> 16;
      root.boxes.hi[i] = (m_max24[i] >> 16) + 1;
    }
    this->interpret(root, 0);
  }

 private:
  friend Base;

  // The box at a path's level.
  struct PathBoxes {
    hkInt32 lo[3];
    hkInt32 hi[3];  // exclusive
  };
  using Side = bool;

  // Always false for Walk<false>, so the tests below reduce to plain box comparisons there.
  bool done() const { return kFirstKeysOnly && m_wanted == 0; }

  // The box tests of the walk.
  void levelAfterRescale(Context& ctx) const {
    const int shift = 16 - ctx.scaleShift;
    for (int i = 0; i < 3; ++i) {
      ctx.boxes.lo[i] = mopp_query::wrapSub(m_min24[i] >> shift, ctx.levelOffset[i]);
      ctx.boxes.hi[i] = mopp_query::wrapAdd(mopp_query::wrapSub(m_max24[i] >> shift, ctx.levelOffset[i]), 1);
    }
  }
  // Inside the walk's loop as it was before the walk was shared: out of line, a query costs 3% more.
  [[gnu::always_inline]] Sides split(const Context& ctx, int direction, hkInt32 b1, hkInt32 b2) const {
    // Reaching neither side ends this path, and since every later test answers the same, the whole
    // walk.
    if (done()) return {false, false};
    const mopp_query::SplitTest test = mopp_query::splitTest(direction, ctx.boxes.lo, ctx.boxes.hi, b1, b2);
    return {(test.L < test.c1), (test.H > test.c2)};
  }
  Sides singleSplit(const Context& ctx, int axis, hkInt32 v) const {
    if (done()) return {false, false};
    // hi is exclusive: lo 5 and hi 6 at v 5 reach both sides.
    return {(ctx.boxes.lo[axis] <= v), (ctx.boxes.hi[axis] > v)};
  }
  Sides splitJump(const Context& ctx, int axis, hkInt32 b1, hkInt32 b2) const {
    if (done()) return {false, false};
    return {(ctx.boxes.lo[axis] < b1), (ctx.boxes.hi[axis] > b2)};
  }
  bool doubleCut(const Context& ctx, int axis, hkInt32 b1, hkInt32 b2) const {
    return !done() && ctx.boxes.hi[axis] >= b1 && ctx.boxes.lo[axis] < b2;
  }
  bool doubleCut24(const Context&, int axis, hkInt32 v1, hkInt32 v2) const {
    // Compares the 24-bit coordinates directly, without the level shift.
    return !done() && m_max24[axis] >= v1 && m_min24[axis] <= v2;
  }
  // A single box keeps its PathBoxes on both sides, so following a side changes nothing.
  static void follow(Context&, Side) {}
  void hand(hkpShapeKey key, const Context&) const {
    if (done()) return;
    m_keys.pushBack(key);
    // With maxKeys 3 the third key brings m_wanted to 0, and done() then refuses every further key
    // and side.
    if (kFirstKeysOnly) --m_wanted;
  }

  hkArray<hkpShapeKey>& m_keys;
  mutable int m_wanted;  // keys still wanted (kFirstKeysOnly)
  hkInt32 m_max24[3] = {0, 0, 0};
  hkInt32 m_min24[3] = {0, 0, 0};
};

void MoppAabbQueryMachine::collectKeysInAabb(const hkpMoppCode* code, const hkAabb& box,
                                             hkArray<hkpShapeKey>& keys) {
  if (code == nullptr) return;
  collectKeysInAabb(code->m_info.m_offset, code->m_data.getData(), code->m_data.getSize(), box, keys);
}

void MoppAabbQueryMachine::collectKeysInAabb(const hkVector4& offset, const hkUint8* data, int size,
                                             const hkAabb& box, hkArray<hkpShapeKey>& keys) {
  if (data == nullptr || size <= 0) return;
  // The wanted count 0 is never read when kFirstKeysOnly is false.
  Walk<false>(keys, data, static_cast<hkUint32>(size), 0).run(offset, box);
}

void MoppAabbQueryMachine::collectFirstKeysInAabb(const hkVector4& offset, const hkUint8* data, int size,
                                                  const hkAabb& box, int maxKeys, hkArray<hkpShapeKey>& keys) {
  if (data == nullptr || size <= 0) return;
  Walk<true>(keys, data, static_cast<hkUint32>(size), maxKeys).run(offset, box);
}
