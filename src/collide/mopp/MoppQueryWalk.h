// The walk of MOPP byte code that the box queries share: decoding, jumps, rescales, terminal
// offsets, chunk jumps and the order in which the two sides of a split are followed. The box tests
// and where a reached key goes belong to the query (Machine, derived from this), which supplies:
//
//   type PathBoxes   the query's boxes as one path carries them
//   type Side        the boxes that reach one side of a split; false when none do
//   void levelAfterRescale(Context&) const          the path's level has just moved
//   Sides split(const Context&, int direction, hkInt32 b1, hkInt32 b2) const
//   Sides singleSplit(const Context&, int axis, hkInt32 v) const
//   Sides splitJump(const Context&, int axis, hkInt32 b1, hkInt32 b2) const
//   bool doubleCut(Context&, int axis, hkInt32 b1, hkInt32 b2) const     false: no box inside
//   bool doubleCut24(Context&, int axis, hkInt32 v1, hkInt32 v2) const   false: no box inside
//   static void follow(Context&, Side)              the path goes on with that side's boxes
//   void hand(hkpShapeKey, const Context&) const    a terminal reached by the path's boxes
//
// A template over the query, so that each query compiles to a loop of its own with its tests inline.
#pragma once

#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/MoppQueryArithmetic.h"
#include "collide/mopp/hkpMoppCommands.h"
#include "kit/hkCheck.h"
#include "kit/hkpShape.h"

template <typename Machine>
class MoppQueryWalk {
 public:
  // State of one path through the code.
  struct Context {
    typename Machine::PathBoxes boxes;
    hkInt32 levelOffset[3];
    hkUint32 terminalOffset;
    hkInt32 scaleShift;
    hkUint32 chunkBase;
  };

  // The boxes that reach each side of a split.
  struct Sides {
    typename Machine::Side first, second;
  };

 protected:
  // Reads the first byte: the code holds at least one.
  MoppQueryWalk(const hkUint8* data, hkUint32 size)
      : m_instructions(MoppInstructionTable::entries()),
        m_data(data),
        m_size(size),
        m_chunkMask(chunkMaskOf(data, size)) {}

  // Follows one path from address to its end; a split both of whose sides are reached runs its
  // first side in a nested call, then goes on with the second. A query starts at byte 0 with a
  // context that is zero but for its boxes at the root level.
  void interpret(Context ctx, hkUint32 address) const;

 private:
  const Machine& machine() const { return static_cast<const Machine&>(*this); }
  static hkUint32 chunkMaskOf(const hkUint8* data, hkUint32 size) {
    HK_CHECK(data != nullptr && size >= 1);
    return data[0] == HK_MOPP_DATA_OFFSET ? 0xFFFFFFFFu : 0u;
  }

  const MoppInstructionInfo* m_instructions;  // MoppInstructionTable::entries()
  const hkUint8* m_data;
  hkUint32 m_size;
  hkUint32 m_chunkMask;
};

template <typename Machine>
void MoppQueryWalk<Machine>::interpret(Context ctx, hkUint32 address) const {
  using mopp_query::wrapAdd;
  const Machine& m = machine();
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
    Sides sides{};
    hkUint64 firstAt = next, secondAt = next;

    switch (info.kind) {
      case MoppInstructionKind::RETURN:
        return;

      case MoppInstructionKind::RESCALE: {
        const int n = op;
        ctx.scaleShift += n;
        if (ctx.scaleShift > 16) return;  // the level would lie below single units
        for (int i = 0; i < 3; ++i) {
          ctx.levelOffset[i] =
              static_cast<hkInt32>(static_cast<hkUint32>(wrapAdd(ctx.levelOffset[i], operand[i])) << n);
        }
        m.levelAfterRescale(ctx);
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

      // Properties never reach a key.
      case MoppInstructionKind::DATA_OFFSET:
      case MoppInstructionKind::PROPERTY:
        break;

      case MoppInstructionKind::SPLIT:
        sides = m.split(ctx, op - HK_MOPP_SPLIT_X, operand[0], operand[1]);
        isSplit = true;
        secondAt = next + operand[2];
        break;

      case MoppInstructionKind::SINGLE_SPLIT:
        sides = m.singleSplit(ctx, op - HK_MOPP_SINGLE_SPLIT_X, operand[0]);
        isSplit = true;
        secondAt = next + operand[1];
        break;

      case MoppInstructionKind::SPLIT_JUMP:
        sides = m.splitJump(ctx, op - HK_MOPP_SPLIT_JUMP_X, operand[0], operand[1]);
        isSplit = true;
        firstAt = next + MoppInstructionTable::readOperand(operand + 2, 2);
        secondAt = next + MoppInstructionTable::readOperand(operand + 4, 2);
        break;

      case MoppInstructionKind::DOUBLE_CUT:
        if (!m.doubleCut(ctx, op - HK_MOPP_DOUBLE_CUT_X, operand[0], operand[1])) return;
        break;

      case MoppInstructionKind::DOUBLE_CUT24: {
        const hkInt32 v1 = static_cast<hkInt32>(MoppInstructionTable::readOperand(operand, 3));
        const hkInt32 v2 = static_cast<hkInt32>(MoppInstructionTable::readOperand(operand + 3, 3));
        if (!m.doubleCut24(ctx, op - HK_MOPP_DOUBLE_CUT24_X, v1, v2)) return;
        break;
      }

      case MoppInstructionKind::TERMINAL: {
        const hkUint32 t = op < HK_MOPP_TERM8 ? static_cast<hkUint32>(op - HK_MOPP_TERM4_0)
                                              : MoppInstructionTable::readOperand(operand, info.length - 1);
        const hkUint32 chunkBits = ((ctx.chunkBase >> 9) << 8) & m_chunkMask;
        m.hand(chunkBits | (t + ctx.terminalOffset), ctx);
        return;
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
      if (sides.first && sides.second) {
        if (firstAt < m_size) {
          Context firstCtx = ctx;
          Machine::follow(firstCtx, sides.first);
          interpret(firstCtx, static_cast<hkUint32>(firstAt));
        }
        Machine::follow(ctx, sides.second);
        target = secondAt;
      } else if (sides.first) {
        Machine::follow(ctx, sides.first);
        target = firstAt;
      } else if (sides.second) {
        Machine::follow(ctx, sides.second);
        target = secondAt;
      } else {
        return;
      }
    }
    if (target >= m_size) return;
    address = static_cast<hkUint32>(target);
  }
}
