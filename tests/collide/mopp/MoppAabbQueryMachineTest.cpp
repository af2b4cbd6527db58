/*
 * Tests MoppAabbQueryMachine on hand-assembled byte codes and on codes built from meshes. Small
 * codes pin one behaviour each: cut comparisons at the root level, the thirteen split directions,
 * rescaling, key offsets, wide terminals, jumps and chunk jumps. Other tests check that missing,
 * empty or malformed code and unusable boxes yield no keys, and the last test checks that
 * collectFirstKeysInAabb returns a prefix of collectKeysInAabb. Most queries use an offset of (0,
 * 0, 0, 1), so that code coordinates equal world coordinates.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

#include "MoppTestMeshes.h"
#include "collide/mopp/MoppAabbQueryMachine.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/mopp/hkpMoppCommands.h"
#include "kit/KitRef.h"
#include "kit/hkpSimpleMeshShape.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Keys = std::vector<uint32_t>;

// Runs one AABB query on raw bytes. offset holds the code's origin in x, y and z and its scale in
// w.
Keys query(const Bytes& code, const float offset[4], const float mn[3], const float mx[3]) {
  hkArray<hkpShapeKey> keys;
  const hkAabb box(hkVector4(mn[0], mn[1], mn[2]), hkVector4(mx[0], mx[1], mx[2]));
  MoppAabbQueryMachine::collectKeysInAabb(hkVector4(offset[0], offset[1], offset[2], offset[3]), code.data(),
                                          int(code.size()), box, keys);
  return Keys(keys.begin(), keys.end());
}

// Origin 0 and scale 1 make code space equal to world space. The box is chosen so that the
// widened root-level coordinates come out as lo and hi (hi exclusive).
Keys queryLevel(const Bytes& code, const int lo[3], const int hi[3]) {
  const float offset[4] = {0, 0, 0, 1};
  float mn[3], mx[3];
  for (int i = 0; i < 3; ++i) {
    // Example: lo 100 gives min 6553601, one unit above 100 * 65536, so the widened minimum starts
    // root cell 100. Every value stays below 2^24 and is exact as a float.
    mn[i] = float(lo[i] * 65536 + 1);
    mx[i] = float((hi[i] - 1) * 65536);
  }
  return query(code, offset, mn, mx);
}

Keys queryX(const Bytes& code, int lo, int hi) {
  // y and z are fixed to cell 0 with hi 1, so only x decides.
  const int l[3] = {lo, 0, 0}, h[3] = {hi, 1, 1};
  return queryLevel(code, l, h);
}

struct LevelCase {
  const char* what;
  Bytes code;
  int lo, hi;  // x at the root level
  Keys expected;
};

TEST(MoppAabbQueryMachine, AxisTestsAtTheRootLevel) {
  // Cases sit one cell on either side of each cut value, so a comparison that is off by one in
  // either direction changes a result.
  const Bytes split = {0x10, 0x80, 0x7F, 0x01, 0x30, 0x31};
  const Bytes splitB1_10 = {HK_MOPP_SPLIT_X, 10, 8, 1, 0x30, 0x31};
  const Bytes single9 = {HK_MOPP_SINGLE_SPLIT_X, 9, 1, 0x30, 0x31};
  const Bytes doubleCut = {HK_MOPP_DOUBLE_CUT_X, 3, 7, 0x30};
  // The two 16-bit offsets, 1 and 2, count from the byte after them. They skip to the second and
  // third terminal, past the one that directly follows.
  const Bytes splitJump = {HK_MOPP_SPLIT_JUMP_X, 10, 8, 0x00, 0x01, 0x00, 0x02, 0x30, 0x31, 0x32};
  // Both children lead to the same terminal byte; the machine reports it once per path without
  // removing duplicates.
  const Bytes duplicated = {HK_MOPP_SPLIT_X, 0x80, 0x7F, 0x01, 0x35, 0x35};
  const LevelCase cases[] = {
      {"split, low box", split, 100, 101, {0}},
      {"split, high box", split, 200, 201, {1}},
      {"split, box over the cut: first child first", split, 127, 129, {0, 1}},
      {"split B1=10 B2=8, lo 9 hi 10", splitB1_10, 9, 10, {0, 1}},
      {"split B1=10 B2=8, lo 10 hi 11", splitB1_10, 10, 11, {1}},
      {"split B1=10 B2=8, lo 5 hi 8", splitB1_10, 5, 8, {0}},
      {"single split V=9, lo 8 hi 9", single9, 8, 9, {0}},
      {"single split V=9, lo 9 hi 10", single9, 9, 10, {0, 1}},
      {"single split V=9, lo 10 hi 11", single9, 10, 11, {1}},
      {"double cut 3..7, hi 3", doubleCut, 2, 3, {0}},
      {"double cut 3..7, hi 2", doubleCut, 1, 2, {}},
      {"double cut 3..7, lo 6", doubleCut, 6, 8, {0}},
      {"double cut 3..7, lo 7", doubleCut, 7, 8, {}},
      {"split jump, both, offsets from the instruction end", splitJump, 9, 10, {1, 2}},
      {"split jump, first only", splitJump, 5, 8, {1}},
      {"split jump, second only", splitJump, 10, 11, {2}},
      {"a primitive in both children is reported twice", duplicated, 127, 129, {5, 5}},
  };
  for (const LevelCase& c : cases) EXPECT_EQ(queryX(c.code, c.lo, c.hi), c.expected) << c.what;
}

// Boundary cut bytes for the box lo = (40, 90, 25), hi = (41, 95, 30): the first child is visited
// from first = B1 upward, the second child up to second = B2.
struct DirectionCase {
  int direction;
  int first;
  int second;
};

TEST(MoppAabbQueryMachine, EveryDirectionComparesSumsWithScaledBytes) {
  const DirectionCase cases[] = {
      {HK_MOPP_SD_X, 41, 40},       {HK_MOPP_SD_Y, 91, 94},      {HK_MOPP_SD_Z, 26, 29},
      {HK_MOPP_SD_YZ, 58, 62},      {HK_MOPP_SD_YMZ, 158, 162},  {HK_MOPP_SD_XZ, 33, 35},
      {HK_MOPP_SD_XMZ, 133, 135},   {HK_MOPP_SD_XY, 66, 67},     {HK_MOPP_SD_XMY, 101, 102},
      {HK_MOPP_SD_XYZ, 52, 55},     {HK_MOPP_SD_XYMZ, 119, 121}, {HK_MOPP_SD_XMYZ, 76, 78},
      {HK_MOPP_SD_XMYMZ, 142, 145},
  };
  // For x the boundaries follow directly: first = lo + 1 = 41 and second = hi - 1 = 40, and y and
  // z work the same way. The diagonal directions combine axes, each with its own scaling.
  const int lo[3] = {40, 90, 25}, hi[3] = {41, 95, 30};
  for (const DirectionCase& c : cases) {
    for (int firstIn = 0; firstIn < 2; ++firstIn) {
      for (int secondIn = 0; secondIn < 2; ++secondIn) {
        // Each boundary is tried exactly and one step outside, with B1 one lower and B2 one
        // higher. That gives four child combinations per direction.
        const uint8_t b1 = uint8_t(firstIn ? c.first : c.first - 1);
        const uint8_t b2 = uint8_t(secondIn ? c.second : c.second + 1);
        const Bytes code = {uint8_t(HK_MOPP_SPLIT_X + c.direction), b1, b2, 1, 0x30, 0x31};
        Keys expected;
        if (firstIn) expected.push_back(0);
        if (secondIn) expected.push_back(1);
        EXPECT_EQ(queryLevel(code, lo, hi), expected)
            << "direction " << c.direction << " B1 " << int(b1) << " B2 " << int(b2);
      }
    }
  }
}

struct WorldCase {
  const char* what;
  Bytes code;
  float min[3];
  float max[3];
  Keys expected;
};

TEST(MoppAabbQueryMachine, FullCoordinatesRescalesOffsetsAndJumps) {
  // Full 24-bit cuts after the box is widened by one unit and rounded half to even.
  const Bytes below100 = {HK_MOPP_DOUBLE_CUT24_X, 0, 0, 0, 0, 0, 99, 0x30};
  const Bytes from101 = {HK_MOPP_DOUBLE_CUT24_X, 0, 0, 101, 0xFF, 0xFF, 0xFF, 0x30};
  // Two 4-bit rescales leave the comparisons on bits 8 to 15.
  const Bytes twice4 = {HK_MOPP_SCALE4,       0,    0,    0,   HK_MOPP_SCALE4, 0, 0, 0,
                        HK_MOPP_DOUBLE_CUT_X, 0x12, 0x13, 0x30};
  // Rescale by 1 with origin shift 3 in x: lo = (min24 >> 15) - 6.
  const Bytes shifted = {HK_MOPP_SCALE1, 3, 0, 0, HK_MOPP_SINGLE_SPLIT_X, 10, 1, 0x30, 0x31};
  // On the first child's path, 5, then 0x100, then 1 add up before TERM8 adds 0x10. The second
  // child lies 7 bytes past the split's last operand, at the 32-bit offset, which replaces the
  // running value, so only 2 is added to 0x10000.
  const Bytes reoffset = {HK_MOPP_TERM_REOFFSET8,
                          5,
                          HK_MOPP_SPLIT_X,
                          0x80,
                          0x7F,
                          7,
                          HK_MOPP_TERM_REOFFSET16,
                          0x01,
                          0x00,
                          HK_MOPP_TERM_REOFFSET8,
                          1,
                          HK_MOPP_TERM8,
                          0x10,
                          HK_MOPP_TERM_REOFFSET32,
                          0,
                          1,
                          0,
                          0,
                          HK_MOPP_TERM4_0 + 2};
  // The first child is a 16-bit terminal. The second child, 3 bytes on, is another split whose
  // children end in a 24-bit terminal and, 4 bytes on, a 32-bit one. Operands read most
  // significant byte first.
  const Bytes wideTerms = {HK_MOPP_SINGLE_SPLIT_X,
                           0x80,
                           3,
                           HK_MOPP_TERM16,
                           0xAB,
                           0xCD,
                           HK_MOPP_SINGLE_SPLIT_X,
                           0x90,
                           4,
                           HK_MOPP_TERM24,
                           0x12,
                           0x34,
                           0x56,
                           HK_MOPP_TERM32,
                           0xFE,
                           0xDC,
                           0xBA,
                           0x98};
  // JUMP8 skips 2 filler bytes, JUMP16 skips 0x012C = 300 and JUMP24 skips 1. 0xCD fills every
  // skipped span, and the two property instructions and the data offset lie on the path before the
  // terminal.
  Bytes jumps = {HK_MOPP_JUMP8, 2, 0xCD, 0xCD, HK_MOPP_JUMP16, 0x01, 0x2C};
  jumps.resize(jumps.size() + 300, 0xCD);
  jumps.insert(jumps.end(), {HK_MOPP_JUMP24, 0, 0, 1, 0xCD, HK_MOPP_PROPERTY8_0, 7, HK_MOPP_PROPERTY32_0 + 3,
                             1, 2, 3, 4, HK_MOPP_DATA_OFFSET, 0, 0, 0, 0, HK_MOPP_TERM4_1F});
  const float x2 = 0x12 * 256 + 7;  // bits 8..15 of the widened minimum give 0x12
  // Trace of the shifted cases: 16 * 32768 + 1 widens to 16 * 32768, so lo = 16 - 6 = 10, the
  // split value. Both children are kept, as single9 keeps both at lo 9.
  const WorldCase cases[] = {
      {"minimum rounds to 100: min24 99", below100, {100.0f, 0, 0}, {100.0f, 0, 0}, {0}},
      {"minimum rounds to 101: min24 100", below100, {100.7f, 0, 0}, {101.0f, 0, 0}, {}},
      {"100.5 rounds to even 100", below100, {100.5f, 0, 0}, {101.0f, 0, 0}, {0}},
      {"101.5 rounds to even 102", below100, {101.5f, 0, 0}, {102.0f, 0, 0}, {}},
      {"maximum rounds to 100: max24 101", from101, {0, 0, 0}, {100.0f, 0, 0}, {0}},
      {"maximum rounds to 99: max24 100", from101, {0, 0, 0}, {99.4f, 0, 0}, {}},
      {"two 4-bit rescales: level of bits 8..15", twice4, {x2, 0, 0}, {x2, 0, 0}, {0}},
      {"two 4-bit rescales: next level value", twice4, {x2 + 256, 0, 0}, {x2 + 256, 0, 0}, {}},
      {"rescale with origin: lo 9 hi 10", shifted, {15.0f * 32768 + 1, 0, 0}, {15.0f * 32768 + 1, 0, 0}, {0}},
      {"rescale with origin: lo 10 hi 11",
       shifted,
       {16.0f * 32768 + 1, 0, 0},
       {16.0f * 32768 + 1, 0, 0},
       {0, 1}},
      {"rescale with origin: lo 11 hi 12",
       shifted,
       {17.0f * 32768 + 1, 0, 0},
       {17.0f * 32768 + 1, 0, 0},
       {1}},
      {"8- and 16-bit offsets add, the 32-bit one replaces",
       reoffset,
       {0, 0, 0},
       {16.0e6f, 0, 0},
       {5 + 0x100 + 1 + 0x10, 0x10002}},
      {"16-, 24- and 32-bit terminals",
       wideTerms,
       {0, 0, 0},
       {16.0e6f, 0, 0},
       {0xABCD, 0x123456, 0xFEDCBA98}},
      {"jumps count from the end of their instruction", jumps, {0, 0, 0}, {0, 0, 0}, {31}},
  };
  const float offset[4] = {0, 0, 0, 1};
  for (const WorldCase& c : cases) EXPECT_EQ(query(c.code, offset, c.min, c.max), c.expected) << c.what;
}

TEST(MoppAabbQueryMachine, ChunkJumpsAndChunkBitsInKeys) {
  // Chunk jumps go to absolute byte offsets; chunk bits reach the keys only when the code
  // starts with a data-offset instruction.
  Bytes plain(48, 0xCD);
  // x below 0x80 takes the first chunk jump, to byte 16. x from 0x80 up takes the second, 5 bytes
  // past the split's last operand, to byte 32.
  const uint8_t head[] = {
      HK_MOPP_SINGLE_SPLIT_X, 0x80, 5, HK_MOPP_JUMP_CHUNK32, 0, 0, 0, 16, HK_MOPP_JUMP_CHUNK32, 0, 0, 0, 32};
  std::copy(std::begin(head), std::end(head), plain.begin());
  plain[16] = HK_MOPP_TERM4_0 + 1;
  // Reoffset by 3 and then terminal 2 give key 5.
  plain[32] = HK_MOPP_TERM_REOFFSET8;
  plain[33] = 3;
  plain[34] = HK_MOPP_TERM4_0 + 2;

  Bytes withBits(1024 + 16, 0xCD);
  // With a data-offset instruction first, the chunk at byte 512 tags its key with 0x100. The chunk
  // at byte 1024, reached by the shorter chunk jump, tags its key with 0x200.
  const uint8_t head2[] = {HK_MOPP_DATA_OFFSET,  0, 0, 0, 0, HK_MOPP_SINGLE_SPLIT_X, 0x80, 5,
                           HK_MOPP_JUMP_CHUNK32, 0, 0, 2, 0, HK_MOPP_JUMP_CHUNK,     0,    2};
  std::copy(std::begin(head2), std::end(head2), withBits.begin());
  withBits[512] = HK_MOPP_TERM4_0 + 1;
  withBits[1024] = HK_MOPP_TERM8;
  withBits[1025] = 9;

  // Without the data offset the keys carry no chunk bits, so plain gives bare 1 and 5.
  EXPECT_EQ(queryX(plain, 10, 11), Keys({1}));
  EXPECT_EQ(queryX(plain, 200, 201), Keys({5}));
  EXPECT_EQ(queryX(plain, 10, 201), Keys({1, 5}));
  EXPECT_EQ(queryX(withBits, 10, 201), Keys({0x100 | 1, 0x200 | 9}));
}

TEST(MoppAabbQueryMachine, EmptyCodesAndUnusableBoxesGiveNoKeys) {
  // A one-byte code holding only a terminal answers any box it accepts, so an empty result shows
  // that the input itself was refused.
  const Bytes code = {HK_MOPP_TERM4_0 + 3};
  const float offset[4] = {0, 0, 0, 1};
  const float zero[3] = {0, 0, 0};
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  hkArray<hkpShapeKey> keys;
  const hkAabb box(hkVector4(0, 0, 0), hkVector4(0, 0, 0));
  // Null bytes, zero length, a null code object and a default-constructed code each add nothing to
  // keys.
  MoppAabbQueryMachine::collectKeysInAabb(hkVector4(0, 0, 0, 1), nullptr, 0, box, keys);
  MoppAabbQueryMachine::collectKeysInAabb(hkVector4(0, 0, 0, 1), code.data(), 0, box, keys);
  MoppAabbQueryMachine::collectKeysInAabb(nullptr, box, keys);
  hkpMoppCode empty;
  MoppAabbQueryMachine::collectKeysInAabb(&empty, box, keys);
  EXPECT_TRUE(keys.isEmpty());

  const float bad[][3] = {{nan, 0, 0}, {0, inf, 0}, {0, 0, -inf}};
  for (const auto& b : bad) {
    EXPECT_EQ(query(code, offset, b, zero), Keys()) << b[0] << " " << b[1] << " " << b[2];
    EXPECT_EQ(query(code, offset, zero, b), Keys()) << b[0] << " " << b[1] << " " << b[2];
  }
  // A NaN in the origin refuses the query as well.
  const float nanOffset[4] = {nan, 0, 0, 1};
  EXPECT_EQ(query(code, nanOffset, zero, zero), Keys());
}

TEST(MoppAabbQueryMachine, BoxesFarOutsideTheDomainStayInRange) {
  // The root cell [0, 255] on every axis behind double cuts, then a rescale and a diagonal split:
  // coordinates beyond 32 bits must still compare as far below or far above.
  const Bytes code = {HK_MOPP_DOUBLE_CUT_Z,
                      0,
                      255,
                      HK_MOPP_DOUBLE_CUT_Y,
                      0,
                      255,
                      HK_MOPP_DOUBLE_CUT_X,
                      0,
                      255,
                      HK_MOPP_SCALE4,
                      0,
                      0,
                      0,
                      HK_MOPP_SPLIT_XMYMZ,
                      200,
                      150,
                      1,
                      0x30,
                      0x31};
  // The large scale in w, together with coordinates up to 3e38, drives code-space values past 32
  // bits.
  const float offset[4] = {0, 0, 0, 1.0e6f};
  struct Case {
    const char* what;
    float mn[3], mx[3];
    Keys expected;
  } cases[] = {
      {"far above", {1e30f, 1e30f, 1e30f}, {3e38f, 3e38f, 3e38f}, {}},
      {"far below", {-3e38f, -3e38f, -3e38f}, {-1e30f, -1e30f, -1e30f}, {}},
      {"far below on one axis", {1, 1, -3e38f}, {2, 2, -1e30f}, {}},
      {"inverted far outside", {1e30f, 1, 1}, {-1e30f, 2, 2}, {}},
      {"larger than the domain", {-3e38f, -3e38f, -3e38f}, {3e38f, 3e38f, 3e38f}, {0, 1}},
  };
  // Only a box covering the whole root cell passes all three double cuts and reaches both children
  // of the diagonal split. A box far above or below on any axis, or inverted, must fail a cut
  // instead of wrapping back into range.
  for (const Case& c : cases) EXPECT_EQ(query(code, offset, c.mn, c.mx), c.expected) << c.what;
}

TEST(MoppAabbQueryMachine, MalformedCodeEndsThePathInsteadOfReadingPastTheEnd) {
  const float offset[4] = {0, 0, 0, 1};
  // The box spans the whole root range on every axis, so any valid path would be followed.
  const float mn[3] = {0, 0, 0}, mx[3] = {16.0e6f, 16.0e6f, 16.0e6f};
  const Bytes cases[] = {
      {HK_MOPP_SPLIT_X, 0x80},                   // truncated operands
      {HK_MOPP_JUMP16, 0xFF, 0xFF, 0x30},        // jump past the end
      {HK_MOPP_JUMP_CHUNK32, 0, 0, 1, 0, 0x30},  // chunk past the end
      {HK_MOPP_JUMP32, 0, 0, 0, 0, 0x30},        // never interpreted
      {15, 0x30},                                // unassigned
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
       0x30},  // shifts below single units
  };
  // Each code carries a terminal after its bad part, so an empty result shows that the walk ended
  // there instead of stepping past it.
  for (const Bytes& code : cases) EXPECT_EQ(query(code, offset, mn, mx), Keys()) << int(code[0]);
}

// The query of the first keys hands the start of what the full query hands, for any count, on
// built codes (chunked and not) and on damaged ones, whose paths may end anywhere.
TEST(MoppAabbQueryMachine, FirstKeysAreTheStartOfTheFullQuery) {
  std::mt19937 rng(64);
  int cut = 0;
  for (const bool chunks : {false, true}) {
    const KitRef<hkpSimpleMeshShape> mesh(mopp_test::makeSoup(1500, chunks ? 5u : 6u));
    MoppBuildSettings settings;
    settings.m_chunkSubdivision = chunks;
    const KitRef<hkpMoppCode> code = buildMoppCode(mesh.get(), settings).code;
    ASSERT_NE(code.get(), nullptr);
    std::vector<hkAabb> boxes = mopp_test::makeQueryBoxes(*mesh, 150, 9);
    // A huge box gives a long full list to cut.
    boxes.push_back(hkAabb(hkVector4(-1e30f, -1e30f, -1e30f), hkVector4(1e30f, 1e30f, 1e30f)));
    for (int round = 0; round < 4; ++round) {
      std::vector<hkUint8> bytes(code->m_data.begin(), code->m_data.end());
      // Round 0 keeps the built code; rounds 1 to 3 overwrite 1 to 4 random bytes of a fresh copy.
      if (round > 0)
        for (int k = 1 + int(rng() % 4); k > 0; --k) bytes[rng() % bytes.size()] = hkUint8(rng());
      for (const hkAabb& box : boxes) {
        hkArray<hkpShapeKey> all;
        MoppAabbQueryMachine::collectKeysInAabb(code->m_info.m_offset, bytes.data(), int(bytes.size()), box, all);
        const int n = all.getSize();
        // The counts include the edges 0, n and n + 1. When the full list is empty, n - 1 is -1,
        // which must add nothing.
        for (const int wanted : {0, 1, 2, n / 2, n - 1, n, n + 1, int(rng() % 3000)}) {
          hkArray<hkpShapeKey> first;
          first.pushBack(12345);  // keys are appended
          MoppAabbQueryMachine::collectFirstKeysInAabb(code->m_info.m_offset, bytes.data(), int(bytes.size()),
                                                       box, wanted, first);
          // Expected length clamps wanted to [0, n]; for example, wanted 3000 with n 40 gives 40.
          const int expected = std::max(0, std::min(wanted, n));
          ASSERT_EQ(first.getSize(), 1 + expected) << wanted << " of " << n;
          ASSERT_TRUE(std::equal(all.begin(), all.begin() + expected, first.begin() + 1)) << wanted << " of " << n;
          // Counts queries that really stopped early, so the final check shows that cutting a
          // query short was exercised.
          cut += wanted > 0 && wanted < n;
        }
      }
    }
  }
  EXPECT_GT(cut, 1000);
}

}  // namespace
