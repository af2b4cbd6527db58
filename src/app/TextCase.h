// Case-insensitive comparison of UTF-8 texts: ASCII letters fold, other bytes compare as they are.
#pragma once

#include <string>

namespace Vennatrope {

int compareNoCase(const std::string& a, const std::string& b);
bool startsWithNoCase(const std::string& text, const std::string& prefix);

}  // namespace Vennatrope
