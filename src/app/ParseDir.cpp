#include "app/ParseDir.h"

#include <vector>

namespace Vennatrope {

namespace {

// The folder path without trailing separators; the root stays "/".
std::string withoutTrailingSeparators(const std::string& dir) {
  size_t end = dir.size();
  while (end > 1 && (dir[end - 1] == '/' || dir[end - 1] == '\\')) --end;
  return dir.substr(0, end);
}

}  // namespace

void parseDir(const FolderEnumerator& enumerator, const std::string& dir, std::set<std::string>& out,
              bool dirs) {
  // An empty folder path would otherwise list the root.
  if (dir.empty()) return;
  const std::string folder = withoutTrailingSeparators(dir);
  std::vector<FolderEntry> entries;
  if (!enumerator.list(folder, entries)) return;
  const std::string prefix = folder == "/" ? folder : folder + "/";
  for (const FolderEntry& entry : entries) {
    if (entry.name == "." || entry.name == "..") continue;
    if (!dirs) {
      if (!entry.isFolder) out.insert(entry.name);
      continue;
    }
    if (!entry.isFolder) continue;
    const std::string path = prefix + entry.name;
    const size_t at = path.find("/Textures/");
    out.insert(at == std::string::npos ? path : path.substr(at + 1));
    // A linked folder may lead back up the tree; entering it could recurse without end.
    if (!entry.isLink) parseDir(enumerator, path, out, dirs);
  }
}

}  // namespace Vennatrope
