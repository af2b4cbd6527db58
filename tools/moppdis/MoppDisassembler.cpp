/*
 * Renders MOPP byte code as text. The validator walks the code first; the listing then prints each
 * instruction it reached in address order, with its raw bytes and decoded operands, shows the gaps
 * between them as unreached bytes, and ends with the validator's errors. instructionText decodes
 * one instruction without using the walk's results, so it also works on bytes that no path
 * reaches. The hkpMoppCode overload adds a header line and lets the validator decide from the
 * build type whether to check the chunked layout.
 */
#include "MoppDisassembler.h"

#include <cstdio>

#include "MoppCodeValidator.h"
#include "collide/mopp/MoppInstructionTable.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCommands.h"

namespace {

std::string hex6(uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%06llX", static_cast<unsigned long long>(v));
  return buf;
}

std::string bytesText(const uint8_t* p, uint32_t n) {
  std::string out;
  char buf[4];
  for (uint32_t i = 0; i < n; ++i) {
    std::snprintf(buf, sizeof buf, "%02X", p[i]);
    if (i) out += ' ';
    out += buf;
  }
  return out;
}

// A gap made only of CD bytes becomes one .fill line; any other gap is dumped eight bytes per
// line, so 20 mixed bytes give lines of 8, 8 and 4.
void appendUnreached(std::string& out, const uint8_t* data, uint32_t from, uint32_t to) {
  bool allFill = true;
  for (uint32_t b = from; b < to; ++b) allFill = allFill && data[b] == 0xCD;
  if (allFill) {
    out += hex6(from) + "  .fill CD x" + std::to_string(to - from) + "\n";
    return;
  }
  for (uint32_t b = from; b < to; b += 8) {
    const uint32_t n = to - b < 8 ? to - b : 8;
    out += hex6(b) + "  " + bytesText(data + b, n) + "   ; not reached\n";
  }
}

}  // namespace

std::string MoppDisassembler::instructionText(const uint8_t* data, int size, uint32_t address) {
  if (data == nullptr || size <= 0 || address >= uint32_t(size)) return std::string();
  const uint8_t op = data[address];
  const MoppInstructionInfo& info = MoppInstructionTable::info(op);
  // Unnamed opcodes, and instructions that run past the end, give empty text.
  if (info.name == nullptr || info.length > uint32_t(size) - address) return std::string();
  const uint8_t* o = data + address + 1;
  const uint64_t next = uint64_t(address) + info.length;
  auto value = [&](int offset, int bytes) { return MoppInstructionTable::readOperand(o + offset, bytes); };
  const std::string name = info.name;
  switch (info.kind) {
    case MoppInstructionKind::RESCALE:
      return name + " " + std::to_string(o[0]) + " " + std::to_string(o[1]) + " " + std::to_string(o[2]);
    case MoppInstructionKind::JUMP:
      // Shows the relative operand and the absolute target, counted from the end of this
      // instruction.
      return name + " +" + std::to_string(value(0, info.length - 1)) + " -> " +
             hex6(next + value(0, info.length - 1));
    case MoppInstructionKind::TERM_REOFFSET:
      return name + (op == HK_MOPP_TERM_REOFFSET32 ? " =" : " +") + std::to_string(value(0, info.length - 1));
    case MoppInstructionKind::JUMP_CHUNK:
      // The chunk number times 512 gives the target, so 2 prints as 000400.
      return name + " " + std::to_string(value(0, 2)) + " -> " + hex6(uint64_t(value(0, 2)) * 512u);
    case MoppInstructionKind::DATA_OFFSET:
      return name + " " + std::to_string(value(0, 2)) + " " + std::to_string(value(2, 2));
    case MoppInstructionKind::SPLIT:
      // The far branch's one-byte offset is added to the address of the next instruction.
      return name + " " + std::to_string(o[0]) + " " + std::to_string(o[1]) + " -> " + hex6(next) + " " +
             hex6(next + o[2]);
    case MoppInstructionKind::SINGLE_SPLIT:
      return name + " " + std::to_string(o[0]) + " -> " + hex6(next) + " " + hex6(next + o[1]);
    case MoppInstructionKind::SPLIT_JUMP:
      return name + " " + std::to_string(o[0]) + " " + std::to_string(o[1]) + " -> " +
             hex6(next + value(2, 2)) + " " + hex6(next + value(4, 2));
    case MoppInstructionKind::DOUBLE_CUT:
      return name + " " + std::to_string(o[0]) + " " + std::to_string(o[1]);
    case MoppInstructionKind::DOUBLE_CUT24:
      return name + " " + std::to_string(value(0, 3)) + " " + std::to_string(value(3, 3));
    case MoppInstructionKind::TERMINAL:
      return op < HK_MOPP_TERM8 ? name : name + " " + std::to_string(value(0, info.length - 1));
    case MoppInstructionKind::PROPERTY:
    case MoppInstructionKind::NOT_INTERPRETED:
      return info.length > 1 ? name + " " + std::to_string(value(0, info.length - 1)) : name;
    case MoppInstructionKind::JUMP_CHUNK32:
      return name + " -> " + hex6(value(0, 4));
    default:
      return name;
  }
}

namespace {

std::string listing(const uint8_t* data, int size, const MoppValidationReport& report) {
  std::string out;
  // Never moves backwards, even when instructions overlap after a jump into the middle of one.
  uint32_t covered = 0;  // first byte not yet listed
  for (const MoppWalkedInstruction& in : report.instructions) {
    // Bytes before this instruction that no path reached.
    if (in.address > covered) appendUnreached(out, data, covered, in.address);
    std::string line = hex6(in.address) + "  " + bytesText(data + in.address, in.length);
    // Pads or cuts the line to a fixed column so the decoded text lines up: 8 characters for the
    // offset and its spacing, 21 for the bytes (up to seven in full).
    line.resize(8 + 21, ' ');
    out += line + MoppDisassembler::instructionText(data, size, in.address) + "\n";
    if (in.address + in.length > covered) covered = in.address + in.length;
  }
  // Trailing bytes after the last reached instruction.
  if (size > 0 && covered < uint32_t(size)) appendUnreached(out, data, covered, uint32_t(size));
  for (const std::string& e : report.errors) out += "; error " + e + "\n";
  return out;
}

}  // namespace

std::string MoppDisassembler::disassemble(const uint8_t* data, int size) {
  return listing(data, size, MoppCodeValidator::validate(data, size));
}

std::string MoppDisassembler::disassemble(const hkpMoppCode& code) {
  const hkVector4& o = code.m_info.m_offset;
  char header[160];
  std::snprintf(header, sizeof header, "; origin %.9g %.9g %.9g scale %.9g, build type %d, %d bytes\n", o.x,
                o.y, o.z, o.w, int(code.m_buildType), code.m_data.getSize());
  return header + listing(code.m_data.getData(), code.m_data.getSize(), MoppCodeValidator::validate(code));
}
