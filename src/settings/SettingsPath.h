#pragma once

#include <string>

namespace Vennatrope {

// Settings file beside the executable: every ".exe" in the path becomes ".xml"; a path without
// ".exe" (POSIX executables) gets ".xml" appended, so the settings never overwrite the program.
std::string settingsPathForExecutable(const std::string& executablePath);

}  // namespace Vennatrope
