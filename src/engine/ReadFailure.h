// The line that says why one of a conversion's files gave nothing, and whose file it is: the
// driver's closing line ("Can't open ... as template") reads the same for the mesh and the template.
#pragma once

#include <string>

namespace Vennatrope {

enum class FileRole { MESH, TEMPLATE, COLLISION_SOURCE, OTHER };

inline std::string readFailure(FileRole role, const std::string& path, const std::string& reason) {
  static const char* const names[] = {"the mesh ", "the template ", "the collision source ", ""};
  return "Reading " + std::string(names[int(role)]) + "'" + path + "' failed: " + reason;
}

}  // namespace Vennatrope
