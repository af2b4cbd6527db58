/*
 * Feeds hand-assembled MOPP byte codes to the validator and the disassembler and checks what each
 * accepts, rejects and prints. The helper check turns the chunked-layout rules on only when asked,
 * while the hkpMoppCode overloads take that choice from the code's build type. chunkedCode gives
 * one shared layout that several tests copy and then damage in a single byte. Sound codes are
 * checked for their terminal keys and deepest split, and broken ones for a phrase of their error
 * text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCommands.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Without chunked set, fill bytes, 16-byte chunk sizes and jumps across chunks go unchecked, which
// is why the chunked cases below pass true.
MoppValidationReport check(const Bytes& code, bool chunked = false) {
  MoppValidationOptions options;
  options.chunkedLayout = chunked;
  return MoppCodeValidator::validate(code.data(), int(code.size()), options);
}

// A root chunk that splits on x and enters two chunks, padded with CD to 48 bytes.
Bytes chunkedCode() {
  // 48 bytes make three 16-byte chunks, and CD is the fill byte the chunked check demands outside
  // the instructions.
  Bytes code(48, 0xCD);
  // The split's operand 5 counts from the end of the instruction at 3, so its second child starts
  // at 8. The chunk jumps take big-endian 32-bit targets, here 16 and 32.
  const uint8_t head[] = {
      HK_MOPP_SINGLE_SPLIT_X, 0x80, 5, HK_MOPP_JUMP_CHUNK32, 0, 0, 0, 16, HK_MOPP_JUMP_CHUNK32, 0, 0, 0, 32};
  std::copy(std::begin(head), std::end(head), code.begin());
  code[16] = HK_MOPP_TERM4_0 + 1;
  code[32] = HK_MOPP_TERM_REOFFSET8;
  // Terminal 2 after a reoffset of 3 is listed as key 5, and the terminal at 16 gives key 1.
  code[33] = 3;
  code[34] = HK_MOPP_TERM4_0 + 2;
  return code;
}

TEST(MoppCodeValidator, AcceptsSoundCodesAndListsTheirKeys) {
  struct Case {
    const char* what;
    Bytes code;
    bool chunked;
    std::vector<uint32_t> keys;
    // In the third case, JUMP8 1 skips the CD byte to reach the Y split. The 32-bit terminal bytes
    // 0 1 0 0 read as 0x10000, and the 16-bit reoffset bytes 1 0 add 256.
    int maxSplitDepth;
  } cases[] = {
      {"split with two terminals", {0x10, 0x80, 0x7F, 0x01, 0x30, 0x31}, false, {0, 1}, 1},
      {"chunked code", chunkedCode(), true, {1, 5}, 1},
      {"rescale, double cuts, split jump, offsets",
       {HK_MOPP_SCALE4,
        1,
        2,
        3,
        HK_MOPP_DOUBLE_CUT_Z,
        0,
        9,
        HK_MOPP_DOUBLE_CUT24_Y,
        0,
        0,
        1,
        0,
        0,
        9,
        HK_MOPP_SPLIT_JUMP_X,
        5,
        4,
        0,
        0,
        0,
        2,
        HK_MOPP_TERM8,
        40,
        HK_MOPP_TERM_REOFFSET16,
        1,
        0,
        HK_MOPP_JUMP8,
        1,
        0xCD,
        HK_MOPP_SINGLE_SPLIT_Y,
        7,
        1,
        HK_MOPP_RETURN,
        HK_MOPP_TERM32,
        0,
        1,
        0,
        0},
       false,
       {40, 0x10000 + 256},
       2},
  };
  // The key vectors are compared element by element, so the expected keys must be in the order the
  // validator reports them.
  for (const Case& c : cases) {
    const MoppValidationReport r = check(c.code, c.chunked);
    EXPECT_TRUE(r.ok()) << c.what << "\n" << r.errorText();
    EXPECT_EQ(r.keys, c.keys) << c.what;
    EXPECT_EQ(r.maxSplitDepth, c.maxSplitDepth) << c.what;
  }
}

TEST(MoppCodeValidator, RejectsStructuralFaults) {
  // JUMP8 14 at 16 ends its instruction at 18 and lands at 18 + 14 = 32, the first byte of the
  // next chunk.
  Bytes crossing = chunkedCode();
  crossing[16] = HK_MOPP_JUMP8;  // a relative jump out of its chunk into the next one
  crossing[17] = 14;
  Bytes dirtyPadding = chunkedCode();
  // Byte 20 lies in the fill after the one-byte terminal at 16.
  dirtyPadding[20] = 0;
  Bytes shortLayout = chunkedCode();
  // 40 bytes cut the last chunk to 8 bytes.
  shortLayout.resize(40);

  struct Case {
    const char* what;
    Bytes code;
    bool chunked;
    const char* message;  // part of the expected error
  } cases[] = {
      {"jump past the end", {HK_MOPP_JUMP8, 5, 0x30}, false, "outside the code"},
      {"split second child past the end", {HK_MOPP_SPLIT_X, 1, 2, 9, 0x30}, false, "outside the code"},
      {"jump into an operand", {HK_MOPP_SINGLE_SPLIT_X, 9, 1, HK_MOPP_TERM8, 0x30}, false, "lands inside"},
      {"unaligned chunk target",
       {HK_MOPP_JUMP_CHUNK32, 0, 0, 0, 6, 0xCD, 0x30},
       false,
       "not 16-byte aligned"},
      {"unassigned opcode", {HK_MOPP_SPLIT_X, 1, 2, 1, 15, 0x30}, false, "not a MOPP opcode"},
      {"32-bit jump", {HK_MOPP_JUMP32, 0, 0, 0, 0, 0x30}, false, "not run by the query machine"},
      {"negative terminal", {HK_MOPP_NTERM8, 1}, false, "not run by the query machine"},
      {"path without terminal", {HK_MOPP_DOUBLE_CUT_X, 0, 9}, false, "runs off the end"},
      {"truncated operand", {HK_MOPP_SPLIT_X, 0, 1, 1, HK_MOPP_TERM16, 1}, false, "cut off"},
      {"chunk jump cycle",
       {HK_MOPP_DOUBLE_CUT_X, 0, 9, HK_MOPP_JUMP_CHUNK32, 0, 0, 0, 0},
       false,
       "loops back"},
      {"rescales below single units",
       {HK_MOPP_SCALE4,
        0,
        0,
        0,
        HK_MOPP_SCALE4,
        0,
        0,
        0,
        HK_MOPP_SCALE4,
        0,
        0,
        0,
        HK_MOPP_SCALE4,
        0,
        0,
        0,
        HK_MOPP_SCALE1,
        0,
        0,
        0,
        0x30},
       false,
       "below single units"},
      {"relative jump into another chunk", crossing, true, "outside its chunk"},
      {"fill byte replaced", dirtyPadding, true, "fill byte"},
      {"size not a multiple of 16", shortLayout, true, "multiple of 16"},
      {"empty code", {}, false, "empty"},
  };
  for (const Case& c : cases) {
    const MoppValidationReport r = check(c.code, c.chunked);
    // ASSERT stops at the first accepted code, whose error text would hold none of the expected
    // phrases.
    ASSERT_FALSE(r.ok()) << c.what;
    EXPECT_NE(r.errorText().find(c.message), std::string::npos) << c.what << "\n" << r.errorText();
  }
}

TEST(MoppCodeValidator, ChecksTheChunkedLayoutOfCodesBuiltWithChunks) {
  Bytes shortCode = chunkedCode();
  shortCode.resize(40);
  hkpMoppCode::CodeInfo info;
  info.m_offset.set(1, 2, 3, 0.5f);
  const hkpMoppCode chunked(info, shortCode.data(), int(shortCode.size()),
                            hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
  const hkpMoppCode notSet(info, shortCode.data(), int(shortCode.size()), hkpMoppCode::BUILD_NOT_SET);
  // The same 40 bytes fail with the chunk-subdivision build type and pass with the build type not
  // set. So the layout rules follow the code object's build type.
  EXPECT_FALSE(MoppCodeValidator::validate(chunked).ok());
  EXPECT_TRUE(MoppCodeValidator::validate(notSet).ok());
  const std::string text = MoppDisassembler::disassemble(chunked);
  // The header prints the offset's x, y and z as origin and its w as scale, and this build type
  // prints as 0.
  EXPECT_EQ(text.substr(0, text.find('\n')), "; origin 1 2 3 scale 0.5, build type 0, 40 bytes");
}

TEST(MoppDisassembler, ListsOneInstructionPerLineWithOffsets) {
  const Bytes code = chunkedCode();
  const std::string expected =
      "000000  20 80 05             HK_MOPP_SINGLE_SPLIT_X 128 -> 000003 000008\n"
      "000003  70 00 00 00 10       HK_MOPP_JUMP_CHUNK32 -> 000010\n"
      "000008  70 00 00 00 20       HK_MOPP_JUMP_CHUNK32 -> 000020\n"
      "00000D  .fill CD x3\n"
      "000010  31                   HK_MOPP_TERM4_1\n"
      "000011  .fill CD x15\n"
      "000020  09 03                HK_MOPP_TERM_REOFFSET8 +3\n"
      "000022  32                   HK_MOPP_TERM4_2\n"
      "000023  .fill CD x13\n";
  EXPECT_EQ(MoppDisassembler::disassemble(code.data(), int(code.size())), expected);

  // 0x01 0x2C is +300, counted from the end of the three-byte jump. The target is therefore 3 +
  // 300 = 0x12F, past the 5-byte code, and the bytes after the jump are shown as not reached.
  const Bytes bad = {HK_MOPP_JUMP16, 0x01, 0x2C, 0x30, 0x00};
  EXPECT_EQ(MoppDisassembler::disassemble(bad.data(), int(bad.size())),
            "000000  06 01 2C             HK_MOPP_JUMP16 +300 -> 00012F\n"
            "000003  30 00   ; not reached\n"
            "; error at 000000: target 00012F lies outside the code\n");

  // A code object built with chunks is listed with its chunked layout checked.
  Bytes dirty = code;
  // Byte 20 is reported as offset 000014.
  dirty[20] = 0;
  hkpMoppCode::CodeInfo info;
  info.m_offset.set(1, 2, 3, 256);
  hkpMoppCode* chunked =
      new hkpMoppCode(info, dirty.data(), int(dirty.size()), hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION);
  const std::string listing = MoppDisassembler::disassemble(*chunked);
  EXPECT_EQ(listing.substr(0, listing.find('\n') + 1), "; origin 1 2 3 scale 256, build type 0, 48 bytes\n");
  EXPECT_NE(listing.find("; error at 000014: a byte outside the instructions is not the fill byte CD"),
            std::string::npos)
      << listing;
  // The code object was made with new and is let go by dropping its reference.
  chunked->removeReference();
}

}  // namespace
