/*
 * Checks that toValidUtf8 passes valid UTF-8, including an embedded NUL byte, through unchanged
 * and replaces invalid input with r.
 */
#include <gtest/gtest.h>

#include "app/Utf8.h"

namespace Vennatrope {
namespace {

TEST(Utf8, InvalidBytesBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  const std::pair<std::string, std::string> cases[] = {
      {"plain ascii", "plain ascii"},
      {"r\xC3\xB6"
       "ck \xE2\x82\xAC \xF0\x9F\x98\x80",
       "r\xC3\xB6"
       "ck \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"r\xF6"
       "ck.nif",
       "r" + r + "ck.nif"},                 // a Latin-1 byte
      {"\xC0\xAF", r + r},                  // overlong
      {"\xED\xA0\x80", r + r + r},          // surrogate
      {"\xF4\x90\x80\x80", r + r + r + r},  // past U+10FFFF
      {"end\xE2\x82", "end" + r + r},       // cut short
      {std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  // In each failing case the count of r equals the count of rejected bytes, so every rejected byte
  // becomes exactly one r.
  for (const auto& [in, out] : cases) EXPECT_EQ(toValidUtf8(in), out) << in;
}

}  // namespace
}  // namespace Vennatrope
