// Runs MOPP byte code against up to 64 boxes in one walk: each instruction is read once for all
// boxes still on its path. Queries of many nearby or large boxes cost about one walk instead of
// one each.
#pragma once

#include "collide/mopp/MoppQueryWalk.h"
#include "kit/hkAabb.h"
#include "kit/hkpBvTreeShape.h"

class hkpMoppCode;

class MoppAabbBatchQueryMachine : private MoppQueryWalk<MoppAabbBatchQueryMachine> {
 public:
  // Hands every key to the collector with the set of boxes that reach it there. For each box, the
  // keys handed with its bit, in order, are those MoppAabbQueryMachine::collectKeysInAabb gives
  // for it alone. The boxes are expected clipped to the code's space already; count is at most
  // hkpBvTreeShape::MAX_BATCH_BOXES.
  static void collectKeysInAabbs(const hkpMoppCode* code, const hkAabb* boxes, int count,
                                 hkpBoxSetKeyCollector& collector);
  // The same on raw code bytes; offset holds origin x, y, z and scale w.
  static void collectKeysInAabbs(const hkVector4& offset, const hkUint8* data, int size, const hkAabb* boxes,
                                 int count, hkpBoxSetKeyCollector& collector);

 private:
  friend class MoppQueryWalk<MoppAabbBatchQueryMachine>;

  // The boxes on a path (bit i for box i); each box's level follows from the path's.
  using PathBoxes = hkUint64;
  using Side = hkUint64;

  MoppAabbBatchQueryMachine(hkpBoxSetKeyCollector& collector, const hkUint8* data, hkUint32 size);

  // The boxes whose query runs at all (a coordinate that is not finite runs none).
  hkUint64 setUpBoxes(const hkVector4& offset, const hkAabb* boxes, int count);
  // Box i's coordinates along an axis at the path's level (hi exclusive).
  void level(const Context& ctx, int i, int axis, hkInt32& lo, hkInt32& hi) const;

  // The box tests of the walk, each over every box on the path.
  static void levelAfterRescale(Context&) {}
  Sides split(const Context& ctx, int direction, hkInt32 b1, hkInt32 b2) const;
  Sides singleSplit(const Context& ctx, int axis, hkInt32 v) const;
  Sides splitJump(const Context& ctx, int axis, hkInt32 b1, hkInt32 b2) const;
  bool doubleCut(Context& ctx, int axis, hkInt32 b1, hkInt32 b2) const;
  bool doubleCut24(Context& ctx, int axis, hkInt32 v1, hkInt32 v2) const;
  static void follow(Context& ctx, Side side) { ctx.boxes = side; }
  void hand(hkpShapeKey key, const Context& ctx) const { m_collector.addKey(key, ctx.boxes); }

  hkpBoxSetKeyCollector& m_collector;
  hkInt32 m_max24[hkpBvTreeShape::MAX_BATCH_BOXES][3];
  hkInt32 m_min24[hkpBvTreeShape::MAX_BATCH_BOXES][3];
};
