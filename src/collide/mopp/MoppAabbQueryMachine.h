// Runs MOPP byte code against an axis-aligned box and collects the shape keys it reaches.
#pragma once

#include "collide/mopp/MoppQueryArithmetic.h"
#include "collide/mopp/MoppQueryWalk.h"
#include "kit/hkAabb.h"
#include "kit/hkArray.h"
#include "kit/hkpShape.h"

class hkpMoppCode;

class MoppAabbQueryMachine : private MoppQueryWalk<MoppAabbQueryMachine> {
 public:
  // Appends the keys of every terminal the box reaches, in the order the paths reach them; a
  // key may come more than once. The box is expected clipped to the code's space already. A
  // null or empty code, or a box with a coordinate that is not finite, adds no key.
  static void collectKeysInAabb(const hkpMoppCode* code, const hkAabb& box, hkArray<hkpShapeKey>& keys);

  // The same on raw code bytes; offset holds origin x, y, z and scale w.
  static void collectKeysInAabb(const hkVector4& offset, const hkUint8* data, int size, const hkAabb& box,
                                hkArray<hkpShapeKey>& keys);

 private:
  friend class MoppQueryWalk<MoppAabbQueryMachine>;

  // The box at a path's level.
  struct PathBoxes {
    hkInt32 lo[3];
    hkInt32 hi[3];  // exclusive
  };
  using Side = bool;

  MoppAabbQueryMachine(hkArray<hkpShapeKey>& keys, const hkUint8* data, hkUint32 size);

  // The box tests of the walk.
  void levelAfterRescale(Context& ctx) const {
    const int shift = 16 - ctx.scaleShift;
    for (int i = 0; i < 3; ++i) {
      ctx.boxes.lo[i] = mopp_query::wrapSub(m_min24[i] >> shift, ctx.levelOffset[i]);
      ctx.boxes.hi[i] = mopp_query::wrapAdd(mopp_query::wrapSub(m_max24[i] >> shift, ctx.levelOffset[i]), 1);
    }
  }
  // Inside the walk's loop as it was before the walk was shared: out of line, a query costs 3% more.
  [[gnu::always_inline]] static Sides split(const Context& ctx, int direction, hkInt32 b1, hkInt32 b2) {
    const mopp_query::SplitTest test = mopp_query::splitTest(direction, ctx.boxes.lo, ctx.boxes.hi, b1, b2);
    return {(test.L < test.c1), (test.H > test.c2)};
  }
  static Sides singleSplit(const Context& ctx, int axis, hkInt32 v) {
    return {(ctx.boxes.lo[axis] <= v), (ctx.boxes.hi[axis] > v)};
  }
  static Sides splitJump(const Context& ctx, int axis, hkInt32 b1, hkInt32 b2) {
    return {(ctx.boxes.lo[axis] < b1), (ctx.boxes.hi[axis] > b2)};
  }
  static bool doubleCut(const Context& ctx, int axis, hkInt32 b1, hkInt32 b2) {
    return ctx.boxes.hi[axis] >= b1 && ctx.boxes.lo[axis] < b2;
  }
  bool doubleCut24(const Context&, int axis, hkInt32 v1, hkInt32 v2) const {
    return m_max24[axis] >= v1 && m_min24[axis] <= v2;
  }
  static void follow(Context&, Side) {}
  void hand(hkpShapeKey key, const Context&) const { m_keys.pushBack(key); }

  hkArray<hkpShapeKey>& m_keys;
  hkInt32 m_max24[3] = {0, 0, 0};
  hkInt32 m_min24[3] = {0, 0, 0};
};
