#include <gtest/gtest.h>

#include <cstring>
#include <utility>

#include "kit/hkLargeBlocks.h"
#include "kit/hkWorkBlock.h"

namespace {

// Each block goes back once: a block given back twice or never shows under the sanitizer build.
TEST(hkWorkBlock, MovesLeaveOneOwnerOfEachBlock) {
  const int large = int(hkLargeBlocks::kMinBytes) + 100;
  for (const hkWorkBlock::Source source : {hkWorkBlock::TEMPORARY, hkWorkBlock::HEAP}) {
    for (const int bytes : {1, 4096, large}) {
      hkWorkBlock block(bytes, source);
      ASSERT_NE(block.get(), nullptr);
      std::memset(block.get(), 0x5A, size_t(bytes));
      hkWorkBlock taken(std::move(block));
      EXPECT_EQ(block.get(), nullptr);
      EXPECT_EQ(block.getSize(), 0);
      EXPECT_EQ(taken.getSize(), bytes);
      EXPECT_EQ(static_cast<unsigned char*>(taken.get())[bytes - 1], 0x5A);
      // A temporary block goes back before the next one is taken (last in, first out).
      if (source == hkWorkBlock::TEMPORARY) taken.reset();
      taken = hkWorkBlock(bytes, source);  // a heap block goes back here
      block = std::move(taken);
      EXPECT_EQ(taken.get(), nullptr);
      block.reset();
      EXPECT_EQ(block.get(), nullptr);
    }
  }
  hkLargeBlocks::releaseSpare();
}

}  // namespace
