/*
 * Builds, on first use, one 256-entry table giving each MOPP opcode's name, byte length and kind,
 * and serves lookups from it. Every entry starts unassigned. The constructor then sets the fixed
 * opcodes one by one and the numbered families in loops, generating those names into storage owned
 * by the table.
 */
#include "collide/mopp/MoppInstructionTable.h"

#include <cstdio>

#include "collide/mopp/hkpMoppCommands.h"

namespace {

struct Table {
  MoppInstructionInfo entries[256];
  // The loops generate 44 names (32 terminals and 12 properties). The longest,
  // "HK_MOPP_PROPERTY16_3", takes 21 of the 24 bytes.
  char familyNames[64][24];  // storage for generated names of the numbered families
  int used = 0;

  // Each call takes the next unused slot, and snprintf cuts a name to 23 characters plus the
  // terminator.
  const char* named(const char* format, int value) {
    char* out = familyNames[used++];
    std::snprintf(out, sizeof(familyNames[0]), format, value);
    return out;
  }

  // A later set of the same opcode replaces the earlier entry.
  void set(int op, const char* name, int length, MoppInstructionKind kind) {
    entries[op] = MoppInstructionInfo{name, static_cast<uint8_t>(length), kind};
  }

  Table() {
    for (auto& e : entries) e = MoppInstructionInfo{nullptr, 0, MoppInstructionKind::UNASSIGNED};
    using K = MoppInstructionKind;
    set(HK_MOPP_RETURN, "HK_MOPP_RETURN", 1, K::RETURN);
    set(HK_MOPP_SCALE1, "HK_MOPP_SCALE1", 4, K::RESCALE);
    set(HK_MOPP_SCALE2, "HK_MOPP_SCALE2", 4, K::RESCALE);
    set(HK_MOPP_SCALE3, "HK_MOPP_SCALE3", 4, K::RESCALE);
    set(HK_MOPP_SCALE4, "HK_MOPP_SCALE4", 4, K::RESCALE);
    set(HK_MOPP_JUMP8, "HK_MOPP_JUMP8", 2, K::JUMP);
    set(HK_MOPP_JUMP16, "HK_MOPP_JUMP16", 3, K::JUMP);
    set(HK_MOPP_JUMP24, "HK_MOPP_JUMP24", 4, K::JUMP);
    set(HK_MOPP_JUMP32, "HK_MOPP_JUMP32", 5, K::NOT_INTERPRETED);
    set(HK_MOPP_TERM_REOFFSET8, "HK_MOPP_TERM_REOFFSET8", 2, K::TERM_REOFFSET);
    set(HK_MOPP_TERM_REOFFSET16, "HK_MOPP_TERM_REOFFSET16", 3, K::TERM_REOFFSET);
    set(HK_MOPP_TERM_REOFFSET32, "HK_MOPP_TERM_REOFFSET32", 5, K::TERM_REOFFSET);
    set(HK_MOPP_JUMP_CHUNK, "HK_MOPP_JUMP_CHUNK", 3, K::JUMP_CHUNK);
    set(HK_MOPP_DATA_OFFSET, "HK_MOPP_DATA_OFFSET", 5, K::DATA_OFFSET);
    static const char* const splitNames[13] = {
        "HK_MOPP_SPLIT_X",    "HK_MOPP_SPLIT_Y",   "HK_MOPP_SPLIT_Z",    "HK_MOPP_SPLIT_YZ",
        "HK_MOPP_SPLIT_YMZ",  "HK_MOPP_SPLIT_XZ",  "HK_MOPP_SPLIT_XMZ",  "HK_MOPP_SPLIT_XY",
        "HK_MOPP_SPLIT_XMY",  "HK_MOPP_SPLIT_XYZ", "HK_MOPP_SPLIT_XYMZ", "HK_MOPP_SPLIT_XMYZ",
        "HK_MOPP_SPLIT_XMYMZ"};
    // Thirteen consecutive opcodes from HK_MOPP_SPLIT_X, one per direction code. Length 4 is the
    // opcode, two cut bytes and a one-byte offset to the second side.
    for (int d = 0; d < 13; ++d) set(HK_MOPP_SPLIT_X + d, splitNames[d], 4, K::SPLIT);
    static const char* const singleSplit[3] = {"HK_MOPP_SINGLE_SPLIT_X", "HK_MOPP_SINGLE_SPLIT_Y",
                                               "HK_MOPP_SINGLE_SPLIT_Z"};
    static const char* const splitJump[3] = {"HK_MOPP_SPLIT_JUMP_X", "HK_MOPP_SPLIT_JUMP_Y",
                                             "HK_MOPP_SPLIT_JUMP_Z"};
    static const char* const doubleCut[3] = {"HK_MOPP_DOUBLE_CUT_X", "HK_MOPP_DOUBLE_CUT_Y",
                                             "HK_MOPP_DOUBLE_CUT_Z"};
    static const char* const doubleCut24[3] = {"HK_MOPP_DOUBLE_CUT24_X", "HK_MOPP_DOUBLE_CUT24_Y",
                                               "HK_MOPP_DOUBLE_CUT24_Z"};
    // Lengths are: single split 3 (cut byte, offset byte), split jump 7 (two cut bytes, two 16-bit
    // offsets), double cut 3 (two bytes) and double cut 24 7 (two 24-bit values).
    for (int a = 0; a < 3; ++a) {
      set(HK_MOPP_SINGLE_SPLIT_X + a, singleSplit[a], 3, K::SINGLE_SPLIT);
      set(HK_MOPP_SPLIT_JUMP_X + a, splitJump[a], 7, K::SPLIT_JUMP);
      set(HK_MOPP_DOUBLE_CUT_X + a, doubleCut[a], 3, K::DOUBLE_CUT);
      set(HK_MOPP_DOUBLE_CUT24_X + a, doubleCut24[a], 7, K::DOUBLE_CUT24);
    }
    // One-byte terminals whose key is the opcode less HK_MOPP_TERM4_0, named in hex: v = 26 gives
    // "HK_MOPP_TERM4_1A".
    for (int v = 0; v < 32; ++v) set(HK_MOPP_TERM4_0 + v, named("HK_MOPP_TERM4_%X", v), 1, K::TERMINAL);
    set(HK_MOPP_TERM8, "HK_MOPP_TERM8", 2, K::TERMINAL);
    set(HK_MOPP_TERM16, "HK_MOPP_TERM16", 3, K::TERMINAL);
    set(HK_MOPP_TERM24, "HK_MOPP_TERM24", 4, K::TERMINAL);
    set(HK_MOPP_TERM32, "HK_MOPP_TERM32", 5, K::TERMINAL);
    set(HK_MOPP_NTERM8, "HK_MOPP_NTERM8", 2, K::NOT_INTERPRETED);
    set(HK_MOPP_NTERM16, "HK_MOPP_NTERM16", 3, K::NOT_INTERPRETED);
    set(HK_MOPP_NTERM24, "HK_MOPP_NTERM24", 4, K::NOT_INTERPRETED);
    set(HK_MOPP_NTERM32, "HK_MOPP_NTERM32", 5, K::NOT_INTERPRETED);
    // Property opcodes with 1-, 2- and 4-byte operands, four of each size.
    for (int p = 0; p < 4; ++p) {
      set(HK_MOPP_PROPERTY8_0 + p, named("HK_MOPP_PROPERTY8_%d", p), 2, K::PROPERTY);
      set(HK_MOPP_PROPERTY16_0 + p, named("HK_MOPP_PROPERTY16_%d", p), 3, K::PROPERTY);
      set(HK_MOPP_PROPERTY32_0 + p, named("HK_MOPP_PROPERTY32_%d", p), 5, K::PROPERTY);
    }
    set(HK_MOPP_JUMP_CHUNK32, "HK_MOPP_JUMP_CHUNK32", 5, K::JUMP_CHUNK32);
  }
};

const Table& table() {
  // A function-local static, built once on the first call; C++11 makes that construction
  // thread-safe.
  static const Table t;
  return t;
}

}  // namespace

// Any uint8_t is a valid index, so an unassigned value returns its zero-length entry rather than
// failing.
const MoppInstructionInfo& MoppInstructionTable::info(uint8_t opcode) {
  return table().entries[opcode];
}

const MoppInstructionInfo* MoppInstructionTable::entries() {
  return table().entries;
}
