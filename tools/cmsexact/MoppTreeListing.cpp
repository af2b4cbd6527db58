/*
 * Walks MOPP byte code from address 0 and writes the tree it describes as indented text, one line
 * per split, cut, rescale, terminal key or error. Jumps, chunk jumps, reoffsets and properties are
 * followed without a line, so two codes with the same tree but different byte layout give the same
 * listing. Each split recurses into both children one level deeper, and the first child is listed
 * in full before the second.
 */
#include "MoppTreeListing.h"

#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/hkpMoppCommands.h"

namespace {

struct Walker {
  const uint8_t* data;
  int size;
  std::string out;
  // The budget is shared by the whole recursion, so it caps the total instructions walked, not
  // those per branch.
  int budget = 1 << 22;  // instructions; guards against cyclic code

  void line(int depth, const std::string& text) {
    out.append(size_t(depth) * 2, ' ');
    out += text;
    out += '\n';
  }

  void walk(uint32_t address, uint32_t terminalOffset, int depth) {
    for (;;) {
      if (--budget < 0) return line(depth, "error: too many instructions");
      if (address >= uint32_t(size)) return line(depth, "error: address out of code");
      const uint8_t op = data[address];
      const MoppInstructionInfo& info = MoppInstructionTable::info(op);
      // An unknown opcode, or one whose operands would run past the code's end, ends the branch
      // with an error line.
      if (info.name == nullptr || address + info.length > uint32_t(size)) {
        return line(depth, "error: bad instruction at " + std::to_string(address));
      }
      const uint8_t* o = data + address + 1;
      const uint32_t next = address + info.length;
      auto value = [&](int offset, int bytes) {
        return uint32_t(MoppInstructionTable::readOperand(o + offset, bytes));
      };
      switch (info.kind) {
        case MoppInstructionKind::RETURN:
          return line(depth, "return");
        case MoppInstructionKind::RESCALE:
          line(depth, "scale " + std::to_string(op) + " " + std::to_string(o[0]) + " " +
                          std::to_string(o[1]) + " " + std::to_string(o[2]));
          address = next;
          break;
        case MoppInstructionKind::JUMP:
          // Jumps are relative to the next instruction.
          address = next + value(0, info.length - 1);
          break;
        case MoppInstructionKind::TERM_REOFFSET: {
          const uint32_t v = value(0, info.length - 1);
          // The 32-bit form sets the offset outright, and the others add to it. The offset is
          // passed by value into splits, so a change inside one branch never reaches its sibling.
          terminalOffset = op == HK_MOPP_TERM_REOFFSET32 ? v : terminalOffset + v;
          address = next;
          break;
        }
        case MoppInstructionKind::JUMP_CHUNK32:
          address = value(0, 4);
          break;
        case MoppInstructionKind::JUMP_CHUNK:
          // Chunk jumps count in 512-byte units: an operand of 3 goes to address 1536.
          address = value(0, 2) * 512u;
          break;
        case MoppInstructionKind::DOUBLE_CUT:
          line(depth, "cut " + std::to_string(op - HK_MOPP_DOUBLE_CUT_X) + " " + std::to_string(o[0]) + " " +
                          std::to_string(o[1]));
          address = next;
          break;
        case MoppInstructionKind::DOUBLE_CUT24:
          line(depth, "cut24 " + std::to_string(op - HK_MOPP_DOUBLE_CUT24_X) + " " +
                          std::to_string(value(0, 3)) + " " + std::to_string(value(3, 3)));
          address = next;
          break;
        case MoppInstructionKind::SPLIT:
        case MoppInstructionKind::SINGLE_SPLIT:
        case MoppInstructionKind::SPLIT_JUMP: {
          int direction, b1, b2;
          uint32_t first, second;
          if (info.kind == MoppInstructionKind::SPLIT) {
            direction = op - HK_MOPP_SPLIT_X;
            b1 = o[0];
            b2 = o[1];
            first = next;
            second = next + o[2];
          } else if (info.kind == MoppInstructionKind::SINGLE_SPLIT) {
            direction = op - HK_MOPP_SINGLE_SPLIT_X;
            // A single split has one plane value, o[0], listed as o[0] + 1 and o[0] so that its
            // line takes the same form as a two-plane split.
            b1 = o[0] + 1;
            b2 = o[0];
            first = next;
            second = next + o[1];
          } else {
            direction = op - HK_MOPP_SPLIT_JUMP_X;
            b1 = o[0];
            b2 = o[1];
            first = next + value(2, 2);
            second = next + value(4, 2);
          }
          line(depth,
               "split " + std::to_string(direction) + " " + std::to_string(b1) + " " + std::to_string(b2));
          walk(first, terminalOffset, depth + 1);
          walk(second, terminalOffset, depth + 1);
          return;
        }
        case MoppInstructionKind::TERMINAL: {
          // Short terminals carry the key in the opcode itself. An opcode 5 above HK_MOPP_TERM4_0
          // with offset 100 lists "key 105".
          const uint32_t v = op < HK_MOPP_TERM8 ? uint32_t(op - HK_MOPP_TERM4_0) : value(0, info.length - 1);
          return line(depth, "key " + std::to_string(v + terminalOffset));
        }
        case MoppInstructionKind::PROPERTY:
          address = next;
          break;
        default:
          return line(depth, "error: opcode " + std::to_string(op) + " not interpreted");
      }
    }
  }
};

}  // namespace

std::string MoppTreeListing::list(const uint8_t* data, int size) {
  Walker w{data, size, std::string()};
  // Null data or a non-positive size gives an empty listing.
  if (data && size > 0) w.walk(0, 0, 0);
  return w.out;
}
