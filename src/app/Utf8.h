// UTF-8 clean-up for the toolkit boundary.
#pragma once

#include <string>

namespace Vennatrope {

// The text with every byte that does not start or continue a well-formed UTF-8 sequence
// (overlong forms, surrogates and values past U+10FFFF included) replaced by U+FFFD, so that
// a toolkit conversion never drops the whole text.
std::string toValidUtf8(const std::string& text);

}  // namespace Vennatrope
