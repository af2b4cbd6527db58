// Byte layout of every MOPP opcode: length, operand kind and name.
#pragma once

#include <cstdint>

#include "kit/hkCheck.h"

enum class MoppInstructionKind : uint8_t {
  UNASSIGNED,       // no opcode of that value exists
  NOT_INTERPRETED,  // HK_MOPP_JUMP32 and the HK_MOPP_NTERM family: known, never run
  RETURN,
  RESCALE,
  JUMP,
  TERM_REOFFSET,
  JUMP_CHUNK,
  DATA_OFFSET,
  SPLIT,
  SINGLE_SPLIT,
  SPLIT_JUMP,
  DOUBLE_CUT,
  DOUBLE_CUT24,
  TERMINAL,
  PROPERTY,
  JUMP_CHUNK32
};

struct MoppInstructionInfo {
  const char* name;  // null for unassigned values
  uint8_t length;    // opcode byte plus operands; 0 for unassigned values
  MoppInstructionKind kind;
};

class MoppInstructionTable {
 public:
  static const MoppInstructionInfo& info(uint8_t opcode);

  // True for the opcodes the query machine runs (everything but unassigned values,
  // HK_MOPP_JUMP32 and the HK_MOPP_NTERM family).
  static bool isInterpreted(uint8_t opcode) { return isInterpreted(info(opcode)); }
  static bool isInterpreted(const MoppInstructionInfo& info) {
    return info.kind != MoppInstructionKind::UNASSIGNED && info.kind != MoppInstructionKind::NOT_INTERPRETED;
  }
  // The 256 entries, indexed by opcode.
  static const MoppInstructionInfo* entries();

  // Big-endian unsigned operand of 1 to 4 bytes.
  static uint32_t readOperand(const uint8_t* bytes, int count) {
    HK_CHECK(count >= 1 && count <= 4);
    uint32_t v = 0;
    for (int i = 0; i < count; ++i) v = (v << 8) | bytes[i];
    return v;
  }
};
