#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "kit/hkArray.h"
#include "kit/hkLargeBlocks.h"

namespace {

constexpr size_t kMiB = size_t(1) << 20;

// Every byte of the block can be written and read back.
void fillAndCheck(void* block, size_t bytes, unsigned char value) {
  std::memset(block, value, bytes);
  const unsigned char* p = static_cast<const unsigned char*>(block);
  EXPECT_EQ(p[0], value);
  EXPECT_EQ(p[bytes / 2], value);
  EXPECT_EQ(p[bytes - 1], value);
}

struct LargeBlocks : ::testing::Test {
  void SetUp() override { hkLargeBlocks::releaseSpare(); }
  void TearDown() override { hkLargeBlocks::releaseSpare(); }
};

TEST_F(LargeBlocks, BlocksOfOddSizesAreAlignedWritableAndApart) {
  const size_t sizes[] = {hkLargeBlocks::kMinBytes, hkLargeBlocks::kMinBytes + 1, 37 * kMiB + 123};
  void* blocks[3];
  for (int i = 0; i < 3; ++i) {
    blocks[i] = hkLargeBlocks::allocate(sizes[i]);
    ASSERT_NE(blocks[i], nullptr);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(blocks[i]) % 16, 0u);
    fillAndCheck(blocks[i], sizes[i], static_cast<unsigned char>(0x40 + i));
  }
  // Writing one block left the others as they were.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(static_cast<unsigned char*>(blocks[i])[sizes[i] - 1], 0x40 + i);
  for (int i = 0; i < 3; ++i) hkLargeBlocks::release(blocks[i], sizes[i]);
}

TEST_F(LargeBlocks, TheLargestFreedBlockServesTheNextRequestItFitsByAtMostTwice) {
  if (!hkLargeBlocks::keepsFreedBlocks()) GTEST_SKIP() << "blocks come from the C heap in this build";
  void* small = hkLargeBlocks::allocate(8 * kMiB);
  void* large = hkLargeBlocks::allocate(64 * kMiB);
  hkLargeBlocks::release(small, 8 * kMiB);
  hkLargeBlocks::release(large, 64 * kMiB);  // kept instead of the smaller one

  void* tooSmall = hkLargeBlocks::allocate(16 * kMiB);  // under half: a block of its own
  EXPECT_NE(tooSmall, large);
  void* tooLarge = hkLargeBlocks::allocate(65 * kMiB);
  EXPECT_NE(tooLarge, large);
  void* fits = hkLargeBlocks::allocate(40 * kMiB);
  EXPECT_EQ(fits, large);
  fillAndCheck(fits, 40 * kMiB, 0x5A);
  void* next = hkLargeBlocks::allocate(40 * kMiB);  // the spare is taken: a fresh block
  EXPECT_NE(next, large);
  fillAndCheck(next, 40 * kMiB, 0x5B);
  EXPECT_EQ(static_cast<unsigned char*>(fits)[0], 0x5A);

  // Freed with the size it was asked for, the reused block goes back whole.
  hkLargeBlocks::release(fits, 40 * kMiB);
  hkLargeBlocks::release(tooSmall, 16 * kMiB);
  hkLargeBlocks::release(tooLarge, 65 * kMiB);  // now the largest: kept
  hkLargeBlocks::release(next, 40 * kMiB);
  void* again = hkLargeBlocks::allocate(60 * kMiB);
  EXPECT_EQ(again, tooLarge);
  hkLargeBlocks::release(again, 60 * kMiB);

  hkLargeBlocks::releaseSpare();
  void* fresh = hkLargeBlocks::allocate(60 * kMiB);
  fillAndCheck(fresh, 60 * kMiB, 0x11);
  hkLargeBlocks::release(fresh, 60 * kMiB);
}

TEST_F(LargeBlocks, ArraysKeepTheirElementsAcrossTheLargeBlockSize) {
  const int large = int(hkLargeBlocks::kMinBytes / sizeof(int)) + 1000;
  hkArray<int> a;
  for (int i = 0; i < large; ++i) a.pushBack(i * 3);  // from small blocks into large ones
  hkArray<int> b;
  b = a;
  a.setSize(100);
  a.optimizeCapacity();  // back into a small block
  ASSERT_EQ(a.getSize(), 100);
  EXPECT_EQ(a[99], 297);
  ASSERT_EQ(b.getSize(), large);
  for (int i = 0; i < large; i += 4099) EXPECT_EQ(b[i], i * 3);
  EXPECT_EQ(b[large - 1], (large - 1) * 3);
  hkArray<int> c(std::move(b));
  EXPECT_EQ(c[large - 1], (large - 1) * 3);
}

}  // namespace
