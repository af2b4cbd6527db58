#include "collide/mopp/MoppAabbQueryMachine.h"

#include <cmath>

#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/MoppQueryArithmetic.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCommands.h"

using mopp_query::toCodeSpace;
using mopp_query::wrapAdd;
using mopp_query::wrapSub;

MoppAabbQueryMachine::MoppAabbQueryMachine(hkArray<hkpShapeKey>& keys, const hkUint8* data, hkUint32 size)
    : m_keys(keys), m_instructions(MoppInstructionTable::entries()), m_data(data), m_size(size) {}

void MoppAabbQueryMachine::collectKeysInAabb(const hkpMoppCode* code, const hkAabb& box,
                                             hkArray<hkpShapeKey>& keys) {
  if (code == nullptr) return;
  collectKeysInAabb(code->m_info.m_offset, code->m_data.getData(), code->m_data.getSize(), box, keys);
}

void MoppAabbQueryMachine::collectKeysInAabb(const hkVector4& offset, const hkUint8* data, int size,
                                             const hkAabb& box, hkArray<hkpShapeKey>& keys) {
  if (data == nullptr || size <= 0) return;
  MoppAabbQueryMachine machine(keys, data, static_cast<hkUint32>(size));
  if (!machine.setUpBox(offset, box)) return;

  Context ctx;
  for (int i = 0; i < 3; ++i) {
    ctx.lo[i] = machine.m_min24[i] >> 16;
    ctx.hi[i] = (machine.m_max24[i] >> 16) + 1;
    ctx.levelOffset[i] = 0;
  }
  ctx.terminalOffset = 0;
  ctx.scaleShift = 0;
  for (hkUint32& p : ctx.properties) p = 0;
  ctx.chunkBase = 0;
  machine.interpret(ctx, 0);
}

bool MoppAabbQueryMachine::setUpBox(const hkVector4& offset, const hkAabb& box) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(box.m_min(i)) || !std::isfinite(box.m_max(i))) return false;
    if (!toCodeSpace(box.m_min(i), offset(i), offset.w, -1, m_min24[i])) return false;
    if (!toCodeSpace(box.m_max(i), offset(i), offset.w, 1, m_max24[i])) return false;
  }
  m_chunkMask = m_data[0] == HK_MOPP_DATA_OFFSET ? 0xFFFFFFFFu : 0u;
  return true;
}

void MoppAabbQueryMachine::interpret(Context ctx, hkUint32 address) const {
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
    // A split names its two sides and which of them the box reaches; they are followed below.
    bool isSplit = false, first = false, second = false;
    hkUint64 firstAt = next, secondAt = next;

    switch (info.kind) {
      case MoppInstructionKind::RETURN:
        return;

      case MoppInstructionKind::RESCALE: {
        const int n = op;
        ctx.scaleShift += n;
        if (ctx.scaleShift > 16) return;  // the level would lie below single units
        const int shift = 16 - ctx.scaleShift;
        for (int i = 0; i < 3; ++i) {
          ctx.levelOffset[i] =
              static_cast<hkInt32>(static_cast<hkUint32>(wrapAdd(ctx.levelOffset[i], operand[i])) << n);
          ctx.lo[i] = wrapSub(m_min24[i] >> shift, ctx.levelOffset[i]);
          ctx.hi[i] = wrapAdd(wrapSub(m_max24[i] >> shift, ctx.levelOffset[i]), 1);
        }
        break;
      }

      case MoppInstructionKind::JUMP:
        target = next + MoppInstructionTable::readOperand(operand, info.length - 1);
        break;

      case MoppInstructionKind::TERM_REOFFSET: {
        const hkUint32 v = MoppInstructionTable::readOperand(operand, info.length - 1);
        ctx.terminalOffset = op == HK_MOPP_TERM_REOFFSET32 ? v : ctx.terminalOffset + v;
        break;
      }

      case MoppInstructionKind::JUMP_CHUNK:
        ctx.chunkBase = MoppInstructionTable::readOperand(operand, 2) * 512u;
        target = ctx.chunkBase;
        break;

      case MoppInstructionKind::DATA_OFFSET:
        break;

      case MoppInstructionKind::SPLIT: {
        const mopp_query::SplitTest test =
            mopp_query::splitTest(op - HK_MOPP_SPLIT_X, ctx.lo, ctx.hi, operand[0], operand[1]);
        isSplit = true;
        first = test.L < test.c1;
        second = test.H > test.c2;
        secondAt = next + operand[2];
        break;
      }

      case MoppInstructionKind::SINGLE_SPLIT: {
        const int axis = op - HK_MOPP_SINGLE_SPLIT_X;
        const hkInt32 v = operand[0];
        isSplit = true;
        first = ctx.lo[axis] <= v;
        second = ctx.hi[axis] > v;
        secondAt = next + operand[1];
        break;
      }

      case MoppInstructionKind::SPLIT_JUMP: {
        const int axis = op - HK_MOPP_SPLIT_JUMP_X;
        isSplit = true;
        first = ctx.lo[axis] < static_cast<hkInt32>(operand[0]);
        second = ctx.hi[axis] > static_cast<hkInt32>(operand[1]);
        firstAt = next + MoppInstructionTable::readOperand(operand + 2, 2);
        secondAt = next + MoppInstructionTable::readOperand(operand + 4, 2);
        break;
      }

      case MoppInstructionKind::DOUBLE_CUT: {
        const int axis = op - HK_MOPP_DOUBLE_CUT_X;
        if (!(ctx.hi[axis] >= static_cast<hkInt32>(operand[0]) &&
              ctx.lo[axis] < static_cast<hkInt32>(operand[1])))
          return;
        break;
      }

      case MoppInstructionKind::DOUBLE_CUT24: {
        const int axis = op - HK_MOPP_DOUBLE_CUT24_X;
        const hkInt32 v1 = static_cast<hkInt32>(MoppInstructionTable::readOperand(operand, 3));
        const hkInt32 v2 = static_cast<hkInt32>(MoppInstructionTable::readOperand(operand + 3, 3));
        if (!(m_max24[axis] >= v1 && m_min24[axis] <= v2)) return;
        break;
      }

      case MoppInstructionKind::TERMINAL: {
        const hkUint32 t = op < HK_MOPP_TERM8 ? static_cast<hkUint32>(op - HK_MOPP_TERM4_0)
                                              : MoppInstructionTable::readOperand(operand, info.length - 1);
        const hkUint32 chunkBits = ((ctx.chunkBase >> 9) << 8) & m_chunkMask;
        m_keys.pushBack(chunkBits | (t + ctx.terminalOffset));
        return;
      }

      case MoppInstructionKind::PROPERTY: {
        const int index = (op - HK_MOPP_PROPERTY8_0) & 3;
        ctx.properties[index] = MoppInstructionTable::readOperand(operand, info.length - 1);
        break;
      }

      case MoppInstructionKind::JUMP_CHUNK32:
        ctx.chunkBase = MoppInstructionTable::readOperand(operand, 4);
        target = ctx.chunkBase;
        break;

      default:
        return;
    }
    if (isSplit) {
      // Both sides: the first runs to its end here, the second continues this loop.
      if (first && second) {
        if (firstAt < m_size) interpret(ctx, static_cast<hkUint32>(firstAt));
        target = secondAt;
      } else if (first) {
        target = firstAt;
      } else if (second) {
        target = secondAt;
      } else {
        return;
      }
    }
    if (target >= m_size) return;
    address = static_cast<hkUint32>(target);
  }
}
