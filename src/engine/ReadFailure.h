// The lines that say what went wrong with one of a conversion's files, and whose file it is: the
// driver's closing line ("Can't open ... as template") reads the same for the mesh and the template.
#pragma once

#include <string>

namespace Vennatrope {

enum class FileRole { MESH, TEMPLATE, COLLISION_SOURCE, OTHER };

// "Reading the mesh 'PATH'"
inline std::string readingFile(FileRole role, const std::string& path) {
  static const char* const names[] = {"the mesh ", "the template ", "the collision source ", ""};
  return "Reading " + std::string(names[int(role)]) + "'" + path + "'";
}

// Why the file gave nothing.
inline std::string readFailure(FileRole role, const std::string& path, const std::string& reason) {
  return readingFile(role, path) + " failed: " + reason;
}

// What the file holds that reads but is doubtful.
inline std::string readWarning(FileRole role, const std::string& path, const std::string& text) {
  return readingFile(role, path) + ": " + text;
}

}  // namespace Vennatrope
