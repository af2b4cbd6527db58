/*
 * Evaluates MOPP byte code for a batch of boxes in one walk of the shared MoppQueryWalk
 * interpreter, each path carrying a 64-bit set with bit i for box i. The entry points convert each
 * box to 24-bit code space once, into m_min24/m_max24, then walk with the boxes that converted.
 * Every test runs over the path's boxes and returns the subset for each side or the survivors of a
 * cut, and hand passes each key with the set that reached it.
 */
#include "collide/mopp/MoppAabbBatchQueryMachine.h"

#include "collide/mopp/MoppQueryArithmetic.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkCheck.h"

using mopp_query::wrapAdd;
using mopp_query::wrapSub;

namespace {

// Calls f(i) for every box i in the set, lowest first.
template <typename F>
void forEachBox(hkUint64 boxes, const F& f) {
  // Clearing the lowest set bit each round visits each bit once; for 0b1010 it calls f(1), then
  // f(3).
  while (boxes != 0) {
    f(__builtin_ctzll(boxes));
    boxes &= boxes - 1;
  }
}

}  // namespace

MoppAabbBatchQueryMachine::MoppAabbBatchQueryMachine(hkpBoxSetKeyCollector& collector, const hkUint8* data,
                                                     hkUint32 size)
    : MoppQueryWalk(data, size), m_collector(collector) {}

void MoppAabbBatchQueryMachine::collectKeysInAabbs(const hkpMoppCode* code, const hkAabb* boxes, int count,
                                                   hkpBoxSetKeyCollector& collector) {
  if (code == nullptr) return;
  collectKeysInAabbs(code->m_info.m_offset, code->m_data.getData(), code->m_data.getSize(), boxes, count,
                     collector);
}

void MoppAabbBatchQueryMachine::collectKeysInAabbs(const hkVector4& offset, const hkUint8* data, int size,
                                                   const hkAabb* boxes, int count,
                                                   hkpBoxSetKeyCollector& collector) {
  // Counts over the limit are also clamped below, so box indices stay within the
  // MAX_BATCH_BOXES-sized coordinate arrays and the 64-bit set.
  HK_CHECK(count <= hkpBvTreeShape::MAX_BATCH_BOXES);
  if (data == nullptr || size <= 0 || count <= 0) return;
  if (count > hkpBvTreeShape::MAX_BATCH_BOXES) count = hkpBvTreeShape::MAX_BATCH_BOXES;
  MoppAabbBatchQueryMachine machine(collector, data, static_cast<hkUint32>(size));
  Context root{};
  // Boxes whose conversion fails get no bit and take no path; when none converts, the walk is
  // skipped.
  root.boxes = machine.setUpBoxes(offset, boxes, count);
  if (root.boxes != 0) machine.interpret(root, 0);
}

hkUint64 MoppAabbBatchQueryMachine::setUpBoxes(const hkVector4& offset, const hkAabb* boxes, int count) {
  hkUint64 running = 0;
  for (int b = 0; b < count; ++b) {
    if (mopp_query::boxToCodeSpace(offset, boxes[b], m_min24[b], m_max24[b])) running |= hkUint64(1) << b;
  }
  return running;
}

void MoppAabbBatchQueryMachine::level(const Context& ctx, int i, int axis, hkInt32& lo, hkInt32& hi) const {
  // At scaleShift 0 the level keeps the top 8 of 24 bits: min24 0x123456 gives 0x12 before the
  // offset, and max24 0x12FFFF gives 0x12 plus 1, so hi 0x13 is exclusive.
  const int shift = 16 - ctx.scaleShift;
  lo = wrapSub(m_min24[i][axis] >> shift, ctx.levelOffset[axis]);
  hi = wrapAdd(wrapSub(m_max24[i][axis] >> shift, ctx.levelOffset[axis]), 1);
}

MoppAabbBatchQueryMachine::Sides MoppAabbBatchQueryMachine::split(const Context& ctx, int direction,
                                                                  hkInt32 b1, hkInt32 b2) const {
  Sides sides{0, 0};
  forEachBox(ctx.boxes, [&](int i) {
    hkInt32 lo[3], hi[3];
    for (int a = 0; a < 3; ++a) level(ctx, i, a, lo[a], hi[a]);
    const mopp_query::SplitTest test = mopp_query::splitTest(direction, lo, hi, b1, b2);
    // A box can land on both sides or on neither; follow makes each side's set the box set of the
    // path that takes it.
    if (test.L < test.c1) sides.first |= hkUint64(1) << i;
    if (test.H > test.c2) sides.second |= hkUint64(1) << i;
  });
  return sides;
}

MoppAabbBatchQueryMachine::Sides MoppAabbBatchQueryMachine::singleSplit(const Context& ctx, int axis,
                                                                        hkInt32 v) const {
  Sides sides{0, 0};
  forEachBox(ctx.boxes, [&](int i) {
    hkInt32 lo, hi;
    level(ctx, i, axis, lo, hi);
    // Because hi is exclusive, a box with lo 5 and hi 6 at v 5 goes to both sides.
    if (lo <= v) sides.first |= hkUint64(1) << i;
    if (hi > v) sides.second |= hkUint64(1) << i;
  });
  return sides;
}

MoppAabbBatchQueryMachine::Sides MoppAabbBatchQueryMachine::splitJump(const Context& ctx, int axis,
                                                                      hkInt32 b1, hkInt32 b2) const {
  Sides sides{0, 0};
  forEachBox(ctx.boxes, [&](int i) {
    hkInt32 lo, hi;
    level(ctx, i, axis, lo, hi);
    if (lo < b1) sides.first |= hkUint64(1) << i;
    if (hi > b2) sides.second |= hkUint64(1) << i;
  });
  return sides;
}

bool MoppAabbBatchQueryMachine::doubleCut(Context& ctx, int axis, hkInt32 b1, hkInt32 b2) const {
  hkUint64 inside = 0;
  forEachBox(ctx.boxes, [&](int i) {
    hkInt32 lo, hi;
    level(ctx, i, axis, lo, hi);
    if (hi >= b1 && lo < b2) inside |= hkUint64(1) << i;
  });
  // Overwriting the set drops the boxes outside the cut for the rest of this path; false ends the
  // path.
  ctx.boxes = inside;
  return inside != 0;
}

bool MoppAabbBatchQueryMachine::doubleCut24(Context& ctx, int axis, hkInt32 v1, hkInt32 v2) const {
  hkUint64 inside = 0;
  forEachBox(ctx.boxes, [&](int i) {
    // Compares full 24-bit coordinates, with no level shift or offset.
    if (m_max24[i][axis] >= v1 && m_min24[i][axis] <= v2) inside |= hkUint64(1) << i;
  });
  ctx.boxes = inside;
  return inside != 0;
}
