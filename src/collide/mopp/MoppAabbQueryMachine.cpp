#include "collide/mopp/MoppAabbQueryMachine.h"

#include <cmath>

#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/hkpMoppCommands.h"

namespace {

// Coordinates far outside the 24-bit code space all compare alike; keeping them within
// +-2^30 lets every later sum, difference and +-1 stay inside 32 bits.
const float kCodeSpaceLimit = 1073741824.0f;

// rint(f32((v - o) * s)) with the result held inside the representable range.
bool toCodeSpace(float v, float origin, float scale, int32_t widen, int32_t& out) {
  float q =
      static_cast<float>((static_cast<double>(v) - static_cast<double>(origin)) * static_cast<double>(scale));
  if (std::isnan(q)) return false;
  if (q > kCodeSpaceLimit) q = kCodeSpaceLimit;
  if (q < -kCodeSpaceLimit) q = -kCodeSpaceLimit;
  out = static_cast<int32_t>(std::nearbyint(q)) + widen;
  return true;
}

// Wrapping 32-bit arithmetic: well-formed codes never wrap, malformed ones must not be undefined.
inline int32_t wrapSub(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapAdd(int32_t a, int32_t b) {
  return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}

}  // namespace

void MoppAabbQueryMachine::collectKeysInAabb(const float offset[4], const uint8_t* data, int size,
                                             const float boxMin[3], const float boxMax[3],
                                             MoppKeyArray& keys) {
  if (data == nullptr || size <= 0) return;
  MoppAabbQueryMachine machine(keys, data, static_cast<uint32_t>(size));
  if (!machine.setUpBox(offset, boxMin, boxMax)) return;

  Context ctx;
  for (int i = 0; i < 3; ++i) {
    ctx.lo[i] = machine.m_min24[i] >> 16;
    ctx.hi[i] = (machine.m_max24[i] >> 16) + 1;
    ctx.levelOffset[i] = 0;
  }
  ctx.terminalOffset = 0;
  ctx.scaleShift = 0;
  for (uint32_t& p : ctx.properties) p = 0;
  ctx.chunkBase = 0;
  machine.interpret(ctx, 0);
}

bool MoppAabbQueryMachine::setUpBox(const float offset[4], const float boxMin[3], const float boxMax[3]) {
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(boxMin[i]) || !std::isfinite(boxMax[i])) return false;
    if (!toCodeSpace(boxMin[i], offset[i], offset[3], -1, m_min24[i])) return false;
    if (!toCodeSpace(boxMax[i], offset[i], offset[3], 1, m_max24[i])) return false;
  }
  m_chunkMask = m_data[0] == HK_MOPP_DATA_OFFSET ? 0xFFFFFFFFu : 0u;
  return true;
}

void MoppAabbQueryMachine::interpret(Context ctx, uint32_t address) const {
  const uint8_t* code = m_data;
  for (;;) {
    if (address >= m_size) return;
    const uint8_t op = code[address];
    const MoppInstructionInfo& info = MoppInstructionTable::info(op);
    // A truncated instruction or an opcode the machine does not run ends the path.
    if (!MoppInstructionTable::isInterpreted(op) || info.length > m_size - address) return;
    const uint8_t* operand = code + address + 1;
    const uint64_t next = static_cast<uint64_t>(address) + info.length;
    uint64_t target = next;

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
              static_cast<int32_t>(static_cast<uint32_t>(wrapAdd(ctx.levelOffset[i], operand[i])) << n);
          ctx.lo[i] = wrapSub(m_min24[i] >> shift, ctx.levelOffset[i]);
          ctx.hi[i] = wrapAdd(wrapSub(m_max24[i] >> shift, ctx.levelOffset[i]), 1);
        }
        break;
      }

      case MoppInstructionKind::JUMP:
        target = next + MoppInstructionTable::readOperand(operand, info.length - 1);
        break;

      case MoppInstructionKind::TERM_REOFFSET: {
        const uint32_t v = MoppInstructionTable::readOperand(operand, info.length - 1);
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
        const int64_t lx = ctx.lo[0], ly = ctx.lo[1], lz = ctx.lo[2];
        const int64_t hx = ctx.hi[0], hy = ctx.hi[1], hz = ctx.hi[2];
        const int64_t b1 = operand[0], b2 = operand[1];
        int64_t L = 0, H = 0, c1 = 0, c2 = 0;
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
        const bool first = L < c1;
        const bool second = H > c2;
        const uint64_t secondAt = next + operand[2];
        if (first && second) {
          interpret(ctx, static_cast<uint32_t>(next));
          target = secondAt;
        } else if (first) {
          target = next;
        } else if (second) {
          target = secondAt;
        } else {
          return;
        }
        break;
      }

      case MoppInstructionKind::SINGLE_SPLIT: {
        const int axis = op - HK_MOPP_SINGLE_SPLIT_X;
        const int32_t v = operand[0];
        const bool first = ctx.lo[axis] <= v;
        const bool second = ctx.hi[axis] > v;
        const uint64_t secondAt = next + operand[1];
        if (first && second) {
          interpret(ctx, static_cast<uint32_t>(next));
          target = secondAt;
        } else if (first) {
          target = next;
        } else if (second) {
          target = secondAt;
        } else {
          return;
        }
        break;
      }

      case MoppInstructionKind::SPLIT_JUMP: {
        const int axis = op - HK_MOPP_SPLIT_JUMP_X;
        const bool first = ctx.lo[axis] < static_cast<int32_t>(operand[0]);
        const bool second = ctx.hi[axis] > static_cast<int32_t>(operand[1]);
        const uint64_t firstAt = next + MoppInstructionTable::readOperand(operand + 2, 2);
        const uint64_t secondAt = next + MoppInstructionTable::readOperand(operand + 4, 2);
        if (first && second) {
          if (firstAt < m_size) interpret(ctx, static_cast<uint32_t>(firstAt));
          target = secondAt;
        } else if (first) {
          target = firstAt;
        } else if (second) {
          target = secondAt;
        } else {
          return;
        }
        break;
      }

      case MoppInstructionKind::DOUBLE_CUT: {
        const int axis = op - HK_MOPP_DOUBLE_CUT_X;
        if (!(ctx.hi[axis] >= static_cast<int32_t>(operand[0]) &&
              ctx.lo[axis] < static_cast<int32_t>(operand[1])))
          return;
        break;
      }

      case MoppInstructionKind::DOUBLE_CUT24: {
        const int axis = op - HK_MOPP_DOUBLE_CUT24_X;
        const int32_t v1 = static_cast<int32_t>(MoppInstructionTable::readOperand(operand, 3));
        const int32_t v2 = static_cast<int32_t>(MoppInstructionTable::readOperand(operand + 3, 3));
        if (!(m_max24[axis] >= v1 && m_min24[axis] <= v2)) return;
        break;
      }

      case MoppInstructionKind::TERMINAL: {
        const uint32_t t = op < HK_MOPP_TERM8 ? static_cast<uint32_t>(op - HK_MOPP_TERM4_0)
                                              : MoppInstructionTable::readOperand(operand, info.length - 1);
        const uint32_t chunkBits = ((ctx.chunkBase >> 9) << 8) & m_chunkMask;
        m_keys.push_back(chunkBits | (t + ctx.terminalOffset));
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
    if (target >= m_size) return;
    address = static_cast<uint32_t>(target);
  }
}
