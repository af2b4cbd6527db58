// Readable listing of MOPP byte code: one instruction per line with its offset.
#pragma once

#include <cstdint>
#include <string>

class hkpMoppCode;

class MoppDisassembler {
 public:
  // Instructions reached from byte 0 in address order, runs of bytes no path reaches, then one
  // "; error" line per structural fault the validator finds. Offsets and targets are hex.
  static std::string disassemble(const uint8_t* data, int size);

  // The same after a header line with the code's origin, scale, build type and size; a code built
  // with chunk subdivision is also checked for its chunked layout.
  static std::string disassemble(const hkpMoppCode& code);

  // The text of one instruction at address (name and operands), or an empty text when the
  // byte is not an opcode or the instruction is cut off by the end of the code.
  static std::string instructionText(const uint8_t* data, int size, uint32_t address);
};
