#include "app/SplitPath.h"

namespace Vennatrope {

void splitPath(const std::string& path, std::string& folder, std::string& name, std::string& ext) {
  if (path.empty()) return;
  // Dots and separators are ASCII, so walking UTF-8 bytes never cuts inside a character.
  std::string rest = path;
  for (size_t i = rest.size() - 1; i >= 1; --i) {
    const char c = rest[i];
    if (c == '.') {
      ext = rest.substr(i + 1);
      rest.resize(i);
    } else if (c == '/' || c == '\\') {
      name = rest.substr(i + 1);
      rest.resize(i);
      break;
    }
  }
  folder = rest;
}

}  // namespace Vennatrope
