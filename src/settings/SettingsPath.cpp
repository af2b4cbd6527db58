/*
 * Derives the settings file path from the executable path by plain text replacement.
 */
#include "settings/SettingsPath.h"

namespace Vennatrope {

// The search resumes past each replacement, so nothing is rescanned; "/opt/a.exe" gives
// "/opt/a.xml".
std::string settingsPathForExecutable(const std::string& executablePath) {
  static const std::string from = ".exe";
  static const std::string to = ".xml";
  std::string result = executablePath;
  bool replaced = false;
  for (std::string::size_type pos = result.find(from); pos != std::string::npos;
       pos = result.find(from, pos + to.size())) {
    result.replace(pos, from.size(), to);
    replaced = true;
  }
  if (!replaced) result += to;
  return result;
}

}  // namespace Vennatrope
