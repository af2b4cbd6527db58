#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "MoppTreeListing.h"

namespace {

std::string listing(const std::vector<uint8_t>& code) {
  return MoppTreeListing::list(code.data(), int(code.size()));
}

TEST(MoppTreeListing, LayoutsOfOneTreeListAlike) {
  // One X split at 128 / 127 over the terminals 0 and 1, written four ways.
  const std::string expected = "split 0 128 127\n  key 0\n  key 1\n";
  const std::vector<std::vector<uint8_t>> layouts = {
      {0x10, 0x80, 0x7F, 0x01, 0x30, 0x31},                    // split with an 8-bit offset
      {0x20, 0x7F, 0x01, 0x30, 0x31},                          // single split
      {0x23, 0x80, 0x7F, 0x00, 0x01, 0x00, 0x00, 0x31, 0x30},  // split with 16-bit jumps, children swapped
      // chunk jump to a chunk at 16 holding the split
      {0x70, 0x00, 0x00, 0x00, 0x10, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0xCD,
       0xCD, 0xCD, 0xCD, 0xCD, 0xCD, 0x10, 0x80, 0x7F, 0x01, 0x30, 0x31},
  };
  for (size_t i = 0; i < layouts.size(); ++i) EXPECT_EQ(listing(layouts[i]), expected) << "layout " << i;
}

TEST(MoppTreeListing, TerminalOffsetsBecomeFullKeys) {
  // 32-bit offset 0x40000, then +5 on the second child only.
  const std::vector<uint8_t> code = {0x0B, 0x00, 0x04, 0x00, 0x00, 0x10, 0x80,
                                     0x7F, 0x01, 0x33, 0x09, 0x05, 0x50, 0x20};
  EXPECT_EQ(listing(code), "split 0 128 127\n  key 262147\n  key 262181\n");
}

TEST(MoppTreeListing, BrokenCodeIsNamed) {
  EXPECT_EQ(listing({0x05, 0x40}), "error: address out of code\n");
  EXPECT_EQ(listing({0x0E}), "error: bad instruction at 0\n");
}

}  // namespace
