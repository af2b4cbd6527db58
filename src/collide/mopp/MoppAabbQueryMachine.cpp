#include "collide/mopp/MoppAabbQueryMachine.h"

#include <cmath>

#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCommands.h"

namespace {

// Coordinates far outside the 24-bit code space all compare alike; keeping them within
// +-2^30 lets every later sum, difference and +-1 stay inside 32 bits.
const float kCodeSpaceLimit = 1073741824.0f;

// rint(f32((v - o) * s)) with the result held inside the representable range.
bool toCodeSpace(float v, float origin, float scale, hkInt32 widen, hkInt32& out) {
  float q =
      static_cast<float>((static_cast<double>(v) - static_cast<double>(origin)) * static_cast<double>(scale));
  if (std::isnan(q)) return false;
  if (q > kCodeSpaceLimit) q = kCodeSpaceLimit;
  if (q < -kCodeSpaceLimit) q = -kCodeSpaceLimit;
  out = static_cast<hkInt32>(std::nearbyint(q)) + widen;
  return true;
}

// Wrapping 32-bit arithmetic: well-formed codes never wrap, malformed ones must not be undefined.
inline hkInt32 wrapSub(hkInt32 a, hkInt32 b) {
  return static_cast<hkInt32>(static_cast<hkUint32>(a) - static_cast<hkUint32>(b));
}
inline hkInt32 wrapAdd(hkInt32 a, hkInt32 b) {
  return static_cast<hkInt32>(static_cast<hkUint32>(a) + static_cast<hkUint32>(b));
}

}  // namespace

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
        // Sums and differences of up to three level coordinates against the scaled cut bytes.
        const hkInt64 lx = ctx.lo[0], ly = ctx.lo[1], lz = ctx.lo[2];
        const hkInt64 hx = ctx.hi[0], hy = ctx.hi[1], hz = ctx.hi[2];
        const hkInt64 b1 = operand[0], b2 = operand[1];
        hkInt64 L = 0, H = 0, c1 = 0, c2 = 0;
        switch (op - HK_MOPP_SPLIT_X) {
          case HK_MOPP_SD_X:
            L = lx, H = hx, c1 = b1, c2 = b2;
            break;
          case HK_MOPP_SD_Y:
            L = ly, H = hy, c1 = b1, c2 = b2;
            break;
          case HK_MOPP_SD_Z:
            L = lz, H = hz, c1 = b1, c2 = b2;
            break;
          case HK_MOPP_SD_YZ:
            L = ly + lz, H = hy + hz, c1 = 2 * b1, c2 = 2 * b2;
            break;
          case HK_MOPP_SD_YMZ:
            L = ly - hz, H = hy - lz, c1 = 2 * b1 - 255, c2 = 2 * b2 - 255;
            break;
          case HK_MOPP_SD_XZ:
            L = lx + lz, H = hx + hz, c1 = 2 * b1, c2 = 2 * b2;
            break;
          case HK_MOPP_SD_XMZ:
            L = lx - hz, H = hx - lz, c1 = 2 * b1 - 255, c2 = 2 * b2 - 255;
            break;
          case HK_MOPP_SD_XY:
            L = lx + ly, H = hx + hy, c1 = 2 * b1, c2 = 2 * b2;
            break;
          case HK_MOPP_SD_XMY:
            L = lx - hy, H = hx - ly, c1 = 2 * b1 - 255, c2 = 2 * b2 - 255;
            break;
          case HK_MOPP_SD_XYZ:
            L = lx + ly + lz, H = hx + hy + hz, c1 = 3 * b1, c2 = 3 * b2;
            break;
          case HK_MOPP_SD_XYMZ:
            L = lx + ly - hz, H = hx + hy - lz, c1 = 3 * b1 - 255, c2 = 3 * b2 - 255;
            break;
          case HK_MOPP_SD_XMYZ:
            L = lx - hy + lz, H = hx - ly + hz, c1 = 3 * b1 - 255, c2 = 3 * b2 - 255;
            break;
          default:
            L = lx - hy - hz, H = hx - ly - lz, c1 = 3 * b1 - 510, c2 = 3 * b2 - 510;
            break;
        }
        isSplit = true;
        first = L < c1;
        second = H > c2;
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
