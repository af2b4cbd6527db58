#include "collide/mopp/MoppAabbBatchQueryMachine.h"

#include <cmath>

#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/MoppQueryArithmetic.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCommands.h"

using mopp_query::toCodeSpace;
using mopp_query::wrapAdd;
using mopp_query::wrapSub;

namespace {

// Calls f(i) for every box i in the set, lowest first.
template <typename F>
void forEachBox(hkUint64 boxes, const F& f) {
  while (boxes != 0) {
    f(__builtin_ctzll(boxes));
    boxes &= boxes - 1;
  }
}

}  // namespace

MoppAabbBatchQueryMachine::MoppAabbBatchQueryMachine(hkpBoxSetKeyCollector& collector, const hkUint8* data,
                                                     hkUint32 size)
    : m_collector(collector), m_instructions(MoppInstructionTable::entries()), m_data(data), m_size(size) {}

void MoppAabbBatchQueryMachine::collectKeysInAabbs(const hkpMoppCode* code, const hkAabb* boxes, int count,
                                                   hkpBoxSetKeyCollector& collector) {
  if (code == nullptr) return;
  collectKeysInAabbs(code->m_info.m_offset, code->m_data.getData(), code->m_data.getSize(), boxes, count,
                     collector);
}

void MoppAabbBatchQueryMachine::collectKeysInAabbs(const hkVector4& offset, const hkUint8* data, int size,
                                                   const hkAabb* boxes, int count,
                                                   hkpBoxSetKeyCollector& collector) {
  if (data == nullptr || size <= 0 || count <= 0) return;
  if (count > hkpBvTreeShape::MAX_BATCH_BOXES) count = hkpBvTreeShape::MAX_BATCH_BOXES;
  MoppAabbBatchQueryMachine machine(collector, data, static_cast<hkUint32>(size));
  Path path;
  path.boxes = machine.setUpBoxes(offset, boxes, count);
  if (path.boxes == 0) return;
  for (hkInt32& o : path.levelOffset) o = 0;
  path.terminalOffset = 0;
  path.scaleShift = 0;
  path.chunkBase = 0;
  machine.interpret(path, 0);
}

hkUint64 MoppAabbBatchQueryMachine::setUpBoxes(const hkVector4& offset, const hkAabb* boxes, int count) {
  hkUint64 running = 0;
  for (int b = 0; b < count; ++b) {
    const hkAabb& box = boxes[b];
    bool runs = true;
    for (int i = 0; i < 3 && runs; ++i) {
      runs = std::isfinite(box.m_min(i)) && std::isfinite(box.m_max(i)) &&
             toCodeSpace(box.m_min(i), offset(i), offset.w, -1, m_min24[b][i]) &&
             toCodeSpace(box.m_max(i), offset(i), offset.w, 1, m_max24[b][i]);
    }
    if (runs) running |= hkUint64(1) << b;
  }
  m_chunkMask = m_data[0] == HK_MOPP_DATA_OFFSET ? 0xFFFFFFFFu : 0u;
  return running;
}

void MoppAabbBatchQueryMachine::level(const Path& path, int i, int axis, hkInt32& lo, hkInt32& hi) const {
  const int shift = 16 - path.scaleShift;
  lo = wrapSub(m_min24[i][axis] >> shift, path.levelOffset[axis]);
  hi = wrapAdd(wrapSub(m_max24[i][axis] >> shift, path.levelOffset[axis]), 1);
}

void MoppAabbBatchQueryMachine::interpret(Path path, hkUint32 address) const {
  const hkUint8* code = m_data;
  for (;;) {
    if (address >= m_size) return;
    const hkUint8 op = code[address];
    const MoppInstructionInfo& info = m_instructions[op];
    // A truncated instruction or an opcode the machine does not run ends the path.
    if (!MoppInstructionTable::isInterpreted(info) || info.length > m_size - address) return;
    const hkUint8* operand = code + address + 1;
    const hkUint64 next = static_cast<hkUint64>(address) + info.length;
    hkUint64 target = next;
    // A split names its two sides and the boxes that reach each; they are followed below.
    bool isSplit = false;
    hkUint64 first = 0, second = 0;
    hkUint64 firstAt = next, secondAt = next;

    switch (info.kind) {
      case MoppInstructionKind::RETURN:
        return;

      case MoppInstructionKind::RESCALE: {
        const int n = op;
        path.scaleShift += n;
        if (path.scaleShift > 16) return;  // the level would lie below single units
        for (int i = 0; i < 3; ++i) {
          path.levelOffset[i] =
              static_cast<hkInt32>(static_cast<hkUint32>(wrapAdd(path.levelOffset[i], operand[i])) << n);
        }
        break;
      }

      case MoppInstructionKind::JUMP:
        target = next + MoppInstructionTable::readOperand(operand, info.length - 1);
        break;

      case MoppInstructionKind::TERM_REOFFSET: {
        const hkUint32 v = MoppInstructionTable::readOperand(operand, info.length - 1);
        path.terminalOffset = op == HK_MOPP_TERM_REOFFSET32 ? v : path.terminalOffset + v;
        break;
      }

      case MoppInstructionKind::JUMP_CHUNK:
        path.chunkBase = MoppInstructionTable::readOperand(operand, 2) * 512u;
        target = path.chunkBase;
        break;

      case MoppInstructionKind::DATA_OFFSET:
      case MoppInstructionKind::PROPERTY:
        break;

      case MoppInstructionKind::SPLIT: {
        const int direction = op - HK_MOPP_SPLIT_X;
        forEachBox(path.boxes, [&](int i) {
          hkInt32 lo[3], hi[3];
          for (int a = 0; a < 3; ++a) level(path, i, a, lo[a], hi[a]);
          const mopp_query::SplitTest test = mopp_query::splitTest(direction, lo, hi, operand[0], operand[1]);
          if (test.L < test.c1) first |= hkUint64(1) << i;
          if (test.H > test.c2) second |= hkUint64(1) << i;
        });
        isSplit = true;
        secondAt = next + operand[2];
        break;
      }

      case MoppInstructionKind::SINGLE_SPLIT: {
        const int axis = op - HK_MOPP_SINGLE_SPLIT_X;
        const hkInt32 v = operand[0];
        forEachBox(path.boxes, [&](int i) {
          hkInt32 lo, hi;
          level(path, i, axis, lo, hi);
          if (lo <= v) first |= hkUint64(1) << i;
          if (hi > v) second |= hkUint64(1) << i;
        });
        isSplit = true;
        secondAt = next + operand[1];
        break;
      }

      case MoppInstructionKind::SPLIT_JUMP: {
        const int axis = op - HK_MOPP_SPLIT_JUMP_X;
        forEachBox(path.boxes, [&](int i) {
          hkInt32 lo, hi;
          level(path, i, axis, lo, hi);
          if (lo < static_cast<hkInt32>(operand[0])) first |= hkUint64(1) << i;
          if (hi > static_cast<hkInt32>(operand[1])) second |= hkUint64(1) << i;
        });
        isSplit = true;
        firstAt = next + MoppInstructionTable::readOperand(operand + 2, 2);
        secondAt = next + MoppInstructionTable::readOperand(operand + 4, 2);
        break;
      }

      case MoppInstructionKind::DOUBLE_CUT: {
        const int axis = op - HK_MOPP_DOUBLE_CUT_X;
        hkUint64 inside = 0;
        forEachBox(path.boxes, [&](int i) {
          hkInt32 lo, hi;
          level(path, i, axis, lo, hi);
          if (hi >= static_cast<hkInt32>(operand[0]) && lo < static_cast<hkInt32>(operand[1]))
            inside |= hkUint64(1) << i;
        });
        path.boxes = inside;
        if (path.boxes == 0) return;
        break;
      }

      case MoppInstructionKind::DOUBLE_CUT24: {
        const int axis = op - HK_MOPP_DOUBLE_CUT24_X;
        const hkInt32 v1 = static_cast<hkInt32>(MoppInstructionTable::readOperand(operand, 3));
        const hkInt32 v2 = static_cast<hkInt32>(MoppInstructionTable::readOperand(operand + 3, 3));
        hkUint64 inside = 0;
        forEachBox(path.boxes, [&](int i) {
          if (m_max24[i][axis] >= v1 && m_min24[i][axis] <= v2) inside |= hkUint64(1) << i;
        });
        path.boxes = inside;
        if (path.boxes == 0) return;
        break;
      }

      case MoppInstructionKind::TERMINAL: {
        const hkUint32 t = op < HK_MOPP_TERM8 ? static_cast<hkUint32>(op - HK_MOPP_TERM4_0)
                                              : MoppInstructionTable::readOperand(operand, info.length - 1);
        const hkUint32 chunkBits = ((path.chunkBase >> 9) << 8) & m_chunkMask;
        m_collector.addKey(chunkBits | (t + path.terminalOffset), path.boxes);
        return;
      }

      case MoppInstructionKind::JUMP_CHUNK32:
        path.chunkBase = MoppInstructionTable::readOperand(operand, 4);
        target = path.chunkBase;
        break;

      default:
        return;
    }
    if (isSplit) {
      // Both sides: the first runs to its end here, the second continues this loop.
      if (first != 0 && second != 0) {
        if (firstAt < m_size) {
          Path firstPath = path;
          firstPath.boxes = first;
          interpret(firstPath, static_cast<hkUint32>(firstAt));
        }
        path.boxes = second;
        target = secondAt;
      } else if (first != 0) {
        path.boxes = first;
        target = firstAt;
      } else if (second != 0) {
        path.boxes = second;
        target = secondAt;
      } else {
        return;
      }
    }
    if (target >= m_size) return;
    address = static_cast<hkUint32>(target);
  }
}
