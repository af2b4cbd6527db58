/*
 * Checks MOPP byte code in two passes over a shared report. A Walker follows every path from byte
 * 0 depth-first on an explicit stack, entering each address at most once, and records each
 * interpreted instruction, the chunk it was reached in, the keys terminals report, and split
 * depths. checkLayout then sorts those records and checks them for overlaps and chunk bounds, and
 * for a chunked layout also checks the size and the fill bytes. A shared instruction is decoded
 * only on the first path that reaches it, so its recorded chunk and any key it reports use that
 * path's state. The hkpMoppCode overload takes the chunked option from the build type.
 */
#include "MoppCodeValidator.h"

#include <algorithm>
#include <cstdio>

#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCommands.h"

namespace {

// Per-path state passed from an instruction to its successors; each frame holds its own copy, so
// the two branches of a split do not see each other's changes.
struct PathState {
  // Running total of the rescale opcode bytes on the path; above 16 the path ends with an error.
  int scaleShift = 0;
  // Added to each terminal's value; TERM_REOFFSET32 replaces it and the shorter reoffsets add to
  // it.
  uint32_t terminalOffset = 0;
  // Target of the last chunk jump; its bits from 9 upward become the key's high bits when the
  // chunk mask is set.
  uint32_t chunkBase = 0;
  uint32_t chunkStart = 0;
  int splitDepth = 0;
};

// One entered instruction on the depth-first stack, with up to two successors and the index of the
// next one to try.
struct Frame {
  uint32_t address;
  PathState state;  // state after the instruction, handed to its successors
  // 64-bit so that next plus an operand cannot wrap before run compares it with the size.
  uint64_t successors[2];
  int successorCount;
  int next;
};

// WHITE means never entered, ON_PATH means its frame is still on the stack, and DONE means all its
// successors were tried.
enum Colour : uint8_t { WHITE, ON_PATH, DONE };

// At least six uppercase hex digits, zero-padded; longer values are printed in full.
std::string hex(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%06llX", static_cast<unsigned long long>(v));
  return buf;
}

class Walker {
 public:
  Walker(const uint8_t* data, uint32_t size, MoppValidationReport& report)
      : m_data(data), m_size(size), m_report(report), m_colour(size, WHITE) {
    // Terminal keys get chunk bits only when the first byte is the data-offset opcode; otherwise
    // the mask clears those bits.
    m_chunkMask = size > 0 && data[0] == HK_MOPP_DATA_OFFSET ? 0xFFFFFFFFu : 0u;
  }

  void run() {
    // The root chunk is recorded even when the code has no chunk jump.
    m_report.chunkStarts.push_back(0);
    std::vector<Frame> stack;
    enter(0, PathState(), stack);
    while (!stack.empty()) {
      Frame& top = stack.back();
      if (top.next == top.successorCount) {
        m_colour[top.address] = DONE;
        stack.pop_back();
        continue;
      }
      // next is advanced before enter is called, because enter's push_back can reallocate the
      // stack and leave top dangling.
      const uint64_t target = top.successors[top.next++];
      const uint32_t from = top.address;
      const PathState state = top.state;
      // A target equal to the size means the path fell off the end after the last instruction;
      // anything larger is a bad jump target.
      if (target >= m_size) {
        if (target == m_size)
          error(from, "the path runs off the end of the code");
        else
          error(from, "target " + hex(target) + " lies outside the code");
        continue;
      }
      const Colour c = static_cast<Colour>(m_colour[target]);
      // An ON_PATH target is an ancestor on the current path, so the code cycles; DONE targets
      // were already walked and are skipped.
      if (c == ON_PATH) {
        error(from, "the path loops back to " + hex(target));
      } else if (c == WHITE) {
        enter(static_cast<uint32_t>(target), state, stack);  // invalidates top
      }
    }
  }

 private:
  void error(uint32_t at, const std::string& what) {
    m_report.errors.push_back("at " + hex(at) + ": " + what);
  }

  // A misaligned target is still recorded. A target past the end is not recorded, but run reports
  // it when it tries that successor.
  void addChunkStart(uint32_t at, uint64_t target) {
    if (target % 16 != 0) error(at, "chunk target " + hex(target) + " is not 16-byte aligned");
    if (target < m_size) m_report.chunkStarts.push_back(static_cast<uint32_t>(target));
  }

  // Decodes the instruction at address and pushes a frame with its successors.
  void enter(uint32_t address, PathState state, std::vector<Frame>& stack) {
    // Marked before any early return. A faulty byte is pushed with no successors, so run pops it
    // at once, marks it DONE and never enters it again.
    m_colour[address] = ON_PATH;
    Frame f{address, state, {0, 0}, 0, 0};
    const uint8_t op = m_data[address];
    const MoppInstructionInfo& info = MoppInstructionTable::info(op);
    if (info.kind == MoppInstructionKind::UNASSIGNED) {
      error(address, "byte " + hex(op).substr(4) + " is not a MOPP opcode");
      stack.push_back(f);
      return;
    }
    if (info.kind == MoppInstructionKind::NOT_INTERPRETED) {
      error(address, std::string(info.name) + " is not run by the query machine");
      stack.push_back(f);
      return;
    }
    // Written as a subtraction so that address plus length cannot overflow; address < m_size holds
    // here.
    if (info.length > m_size - address) {
      error(address, std::string(info.name) + " is cut off by the end of the code");
      stack.push_back(f);
      return;
    }
    m_report.instructions.push_back({address, info.length, state.chunkStart});
    const uint8_t* operand = m_data + address + 1;
    const uint64_t next = uint64_t(address) + info.length;
    auto operandValue = [&](int offset, int bytes) {
      return MoppInstructionTable::readOperand(operand + offset, bytes);
    };
    PathState& s = f.state;
    switch (info.kind) {
      case MoppInstructionKind::RETURN:
        ++m_report.returnCount;
        break;
      case MoppInstructionKind::TERMINAL: {
        // Short terminal opcodes carry their value in the opcode itself (op minus TERM4_0); longer
        // ones read it from their operand bytes.
        const uint32_t t =
            op < HK_MOPP_TERM8 ? uint32_t(op - HK_MOPP_TERM4_0) : operandValue(0, info.length - 1);
        // Example: chunkBase 0x400 gives (0x400>>9)<<8 = 0x200; with the mask set, t = 3 and
        // offset 0, the key is 0x203.
        m_report.keys.push_back((((s.chunkBase >> 9) << 8) & m_chunkMask) | (t + s.terminalOffset));
        ++m_report.terminalCount;
        break;
      }
      case MoppInstructionKind::RESCALE:
        s.scaleShift += op;
        // Above 16 the path stops here with an error and no successor.
        if (s.scaleShift > 16) {
          error(address, "rescales lower the level below single units");
          break;
        }
        f.successors[f.successorCount++] = next;
        break;
      case MoppInstructionKind::JUMP:
        // Jump offsets count from the end of this instruction.
        f.successors[f.successorCount++] = next + operandValue(0, info.length - 1);
        break;
      case MoppInstructionKind::TERM_REOFFSET: {
        const uint32_t v = operandValue(0, info.length - 1);
        s.terminalOffset = op == HK_MOPP_TERM_REOFFSET32 ? v : s.terminalOffset + v;
        f.successors[f.successorCount++] = next;
        break;
      }
      case MoppInstructionKind::JUMP_CHUNK: {
        // The 16-bit operand counts 512-byte units, so 3 gives the target 0x600.
        const uint64_t target = uint64_t(operandValue(0, 2)) * 512u;
        addChunkStart(address, target);
        // A chunk jump starts a fresh chunk for everything below it; chunkBase feeds the key's
        // high bits and chunkStart feeds the layout check.
        s.chunkBase = s.chunkStart = static_cast<uint32_t>(target);
        f.successors[f.successorCount++] = target;
        break;
      }
      case MoppInstructionKind::JUMP_CHUNK32: {
        const uint64_t target = operandValue(0, 4);
        addChunkStart(address, target);
        s.chunkBase = s.chunkStart = static_cast<uint32_t>(target);
        f.successors[f.successorCount++] = target;
        break;
      }
      case MoppInstructionKind::SPLIT:
      case MoppInstructionKind::SINGLE_SPLIT: {
        // The far branch's one-byte offset follows two operand bytes in SPLIT and one in
        // SINGLE_SPLIT; the near branch is the next instruction.
        const int offsetByte = info.kind == MoppInstructionKind::SPLIT ? 2 : 1;
        s.splitDepth += 1;
        m_report.maxSplitDepth = std::max(m_report.maxSplitDepth, s.splitDepth);
        f.successors[f.successorCount++] = next;
        f.successors[f.successorCount++] = next + operand[offsetByte];
        break;
      }
      case MoppInstructionKind::SPLIT_JUMP:
        s.splitDepth += 1;
        m_report.maxSplitDepth = std::max(m_report.maxSplitDepth, s.splitDepth);
        // Both branches are 16-bit offsets counted from the end of this instruction.
        f.successors[f.successorCount++] = next + operandValue(2, 2);
        f.successors[f.successorCount++] = next + operandValue(4, 2);
        break;
      default:  // double cuts, properties, data offset: the path goes on
        f.successors[f.successorCount++] = next;
        break;
    }
    stack.push_back(f);
  }

  const uint8_t* m_data;
  uint32_t m_size;
  MoppValidationReport& m_report;
  std::vector<uint8_t> m_colour;
  uint32_t m_chunkMask = 0;
};

// Needs run to have filled instructions and chunkStarts. Sorting and deduplicating the chunk
// starts lets each instruction find the end of its chunk by binary search.
void checkLayout(const uint8_t* data, uint32_t size, const MoppValidationOptions& options,
                 MoppValidationReport& report) {
  auto& ins = report.instructions;
  std::sort(ins.begin(), ins.end(), [](const MoppWalkedInstruction& a, const MoppWalkedInstruction& b) {
    return a.address < b.address;
  });
  auto& chunks = report.chunkStarts;
  std::sort(chunks.begin(), chunks.end());
  chunks.erase(std::unique(chunks.begin(), chunks.end()), chunks.end());

  std::vector<uint8_t> covered(size, 0);
  for (size_t i = 0; i < ins.size(); ++i) {
    const MoppWalkedInstruction& in = ins[i];
    const uint32_t end = in.address + in.length;
    // Once sorted, a following instruction that starts before this one ends means some path
    // entered in the middle of an instruction.
    if (i + 1 < ins.size() && ins[i + 1].address < end)
      report.errors.push_back("at " + hex(ins[i + 1].address) + ": a jump lands inside the instruction at " +
                              hex(in.address));
    // The chunk ends at the next recorded start above the instruction's chunk start, or at the
    // size. With starts {0, 0x200}, an instruction in chunk 0 must end by 0x200.
    auto nextChunk = std::upper_bound(chunks.begin(), chunks.end(), in.chunkStart);
    const uint32_t chunkEnd = nextChunk == chunks.end() ? size : *nextChunk;
    if (in.address < in.chunkStart || end > chunkEnd)
      report.errors.push_back("at " + hex(in.address) + ": the instruction lies outside its chunk at " +
                              hex(in.chunkStart));
    for (uint32_t b = in.address; b < end; ++b) covered[b] = 1;
  }
  // Without the chunked layout, the size and the fill bytes are not checked.
  if (!options.chunkedLayout) return;
  if (size % 16 != 0)
    report.errors.push_back("the size " + std::to_string(size) + " is not a multiple of 16");
  for (uint32_t b = 0; b < size; ++b) {
    // Only the first uncovered byte that is not the fill byte is reported.
    if (!covered[b] && data[b] != 0xCD) {
      report.errors.push_back("at " + hex(b) + ": a byte outside the instructions is not the fill byte CD");
      break;
    }
  }
}

}  // namespace

std::string MoppValidationReport::errorText() const {
  std::string out;
  for (const std::string& e : errors) out += e + "\n";
  return out;
}

MoppValidationReport MoppCodeValidator::validate(const uint8_t* data, int size,
                                                 const MoppValidationOptions& options) {
  MoppValidationReport report;
  // Null or empty input gets one error and no walk, so the walker never reads byte 0 of an empty
  // code.
  if (data == nullptr || size <= 0) {
    report.errors.push_back("the code is empty");
    return report;
  }
  Walker(data, static_cast<uint32_t>(size), report).run();
  checkLayout(data, static_cast<uint32_t>(size), options, report);
  return report;
}

MoppValidationReport MoppCodeValidator::validate(const hkpMoppCode& code) {
  MoppValidationOptions options;
  options.chunkedLayout = code.m_buildType == hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION;
  return validate(code.m_data.getData(), code.m_data.getSize(), options);
}
