// Structural check of MOPP byte code, for tests and for the disassembler.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class hkpMoppCode;

struct MoppValidationOptions {
  // Chunked layout: the size is a multiple of 16 and every byte that no instruction covers is 0xCD.
  bool chunkedLayout = false;
};

// One instruction reached from byte 0.
struct MoppWalkedInstruction {
  uint32_t address;
  uint8_t length;
  uint32_t chunkStart;  // start of the chunk it was reached in (0 for the root chunk)
};

struct MoppValidationReport {
  std::vector<std::string> errors;                  // empty when the code is sound
  std::vector<MoppWalkedInstruction> instructions;  // in address order
  std::vector<uint32_t> chunkStarts;                // 0 and every chunk-jump target, ascending
  std::vector<uint32_t> keys;  // the key each terminal reports, in the order a box over everything meets them
  int terminalCount = 0;
  int returnCount = 0;
  int maxSplitDepth = 0;  // most splits on one path

  bool ok() const { return errors.empty(); }
  // The errors, one per line.
  std::string errorText() const;
};

class MoppCodeValidator {
 public:
  // Walks every path from byte 0 and checks that only interpreted opcodes occur, every
  // instruction lies inside the code, every jump and chunk jump lands inside the code on an
  // instruction start, chunk targets are 16-byte aligned, no instruction reaches into another
  // chunk, rescales keep the level at or above single units, and every path ends at a
  // terminal or a return (no path runs off the end or into a cycle).
  static MoppValidationReport validate(const uint8_t* data, int size,
                                       const MoppValidationOptions& options = {});

  // A code object; its chunked layout is checked when it says it was built with chunk subdivision.
  static MoppValidationReport validate(const hkpMoppCode& code);
};
