/*
 * Lists a folder through opendir and readdir, typing each entry with lstat. It follows links with
 * stat, so a link counts as whatever it points to.
 */
#include "app/FolderEnumerator.h"

#include <dirent.h>
#include <sys/stat.h>

namespace Vennatrope {

bool PosixFolderEnumerator::list(const std::string& folder, std::vector<FolderEntry>& entries) const {
  if (folder.empty()) return false;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  // The prefix avoids a doubled separator when the folder already ends in one.
  const std::string prefix = folder.back() == '/' ? folder : folder + "/";
  while (const dirent* d = ::readdir(dir)) {
    FolderEntry entry;
    entry.name = d->d_name;
    const std::string path = prefix + entry.name;
    struct stat st;
    // When lstat fails, the entry keeps isFolder and isLink false and counts as a file.
    if (::lstat(path.c_str(), &st) == 0) {
      entry.isLink = S_ISLNK(st.st_mode);
      // A link counts as what it points to; a dangling one as a file.
      if (entry.isLink && ::stat(path.c_str(), &st) != 0) st.st_mode = 0;
      entry.isFolder = S_ISDIR(st.st_mode);
    }
    entries.push_back(entry);
  }
  ::closedir(dir);
  return true;
}

}  // namespace Vennatrope
