/*
 * Checks the MOPP code generator's byte layout: an opcode byte followed by a big-endian operand,
 * with each write landing in front of earlier ones so the finished code reads from the last write
 * to the first. Further tests grow the buffer from capacities 0, 1 and 3. The last test checks
 * that finishCode hands the bytes to a new code and leaves the generator empty but still usable.
 */
#include <gtest/gtest.h>

#include <vector>

#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCodeGenerator.h"
#include "collide/mopp/hkpMoppCommands.h"

namespace {

std::vector<hkUint8> codeOf(const hkpMoppCodeGenerator& gen) {
  return std::vector<hkUint8>(gen.getCode(), gen.getCode() + gen.getSize());
}

// Worked example: 300 is 0x012C, so writeCommand16 gives the opcode, then 0x01, then 0x2C.
TEST(hkpMoppCodeGenerator, OperandsReadBigEndianAfterTheOpcode) {
  struct Case {
    int width;
    hkUint32 operand;
    std::vector<hkUint8> bytes;
  };
  const Case cases[] = {
      {8, 0x2C, {HK_MOPP_JUMP8, 0x2C}},
      {16, 300, {HK_MOPP_JUMP16, 0x01, 0x2C}},
      {24, 0x123456, {HK_MOPP_JUMP24, 0x12, 0x34, 0x56}},
      {32, 0xA1B2C3D4, {HK_MOPP_JUMP_CHUNK32, 0xA1, 0xB2, 0xC3, 0xD4}},
  };
  for (const Case& c : cases) {
    hkpMoppCodeGenerator gen(64);
    switch (c.width) {
      case 8:
        gen.writeCommand8(c.bytes[0], c.operand);
        break;
      case 16:
        gen.writeCommand16(c.bytes[0], c.operand);
        break;
      case 24:
        gen.writeCommand24(c.bytes[0], c.operand);
        break;
      default:
        gen.writeCommand32(c.bytes[0], c.operand);
        break;
    }
    EXPECT_EQ(codeOf(gen), c.bytes) << "width " << c.width;
  }
}

// A multi-byte write keeps its own bytes in order, though each write goes in front of the earlier
// ones. So the RETURN written last comes first, then 0A 0B 0C, the two 0xCD padding bytes, and the
// first write at the end.
TEST(hkpMoppCodeGenerator, LaterWritesComeFirstInExecutionOrder) {
  hkpMoppCodeGenerator gen(64);
  gen.writeByte(HK_MOPP_TERM4_0 + 1);
  gen.writePadding(2);
  gen.write24(0x0A0B0C);
  gen.writeByte(HK_MOPP_RETURN);
  EXPECT_EQ(codeOf(gen), (std::vector<hkUint8>{0x00, 0x0A, 0x0B, 0x0C, 0xCD, 0xCD, 0x31}));
}

TEST(hkpMoppCodeGenerator, GrowingKeepsTheWrittenCode) {
  // Starting from 1 byte (and from 0, which must still grow) across several doublings.
  for (int initial : {0, 1, 3}) {
    hkpMoppCodeGenerator gen(initial);
    std::vector<hkUint8> expected;
    for (int i = 0; i < 300; ++i) {
      gen.writeByte(hkUint8(i * 7));
      // Inserting at the front mirrors the generator's backward writing.
      expected.insert(expected.begin(), hkUint8(i * 7));
    }
    EXPECT_EQ(codeOf(gen), expected) << "initial capacity " << initial;
    EXPECT_GE(gen.getCapacity(), 300);
  }
}

TEST(hkpMoppCodeGenerator, FinishCodeHandsOverTheBytesAndEmptiesTheGenerator) {
  // A capacity of 2 is below the 3 bytes written, so the finished code also passes through a
  // growth.
  hkpMoppCodeGenerator gen(2);
  gen.writeByte(HK_MOPP_TERM4_0);
  gen.writeCommand8(HK_MOPP_TERM8, 200);
  const KitRef<hkpMoppCode> code = gen.finishCode();
  ASSERT_EQ(code->getCodeSize(), 3);
  EXPECT_EQ(code->m_data[0], HK_MOPP_TERM8);
  EXPECT_EQ(code->m_data[1], 200);
  EXPECT_EQ(code->m_data[2], HK_MOPP_TERM4_0);
  EXPECT_EQ(code->m_buildType, hkpMoppCode::BUILD_NOT_SET);
  EXPECT_EQ(code->m_info.m_offset.w, 0.0f);
  EXPECT_EQ(code->getReferenceCount(), 1);
  EXPECT_EQ(gen.getSize(), 0);
  gen.writeByte(HK_MOPP_RETURN);  // still usable afterwards
  EXPECT_EQ(gen.getSize(), 1);
}

}  // namespace
