// The platform's folder enumeration.
#pragma once

#include <string>
#include <vector>

namespace Vennatrope {

struct FolderEntry {
  std::string name;  // "." and ".." included, as the platform gives them
  bool isFolder = false;
  bool isLink = false;  // a symbolic link (to a folder or a file)
};

class FolderEnumerator {
 public:
  virtual ~FolderEnumerator() = default;
  // Lists the entries directly in `folder` in the platform's order; false when the folder
  // cannot be listed (missing, not a folder, no permission).
  virtual bool list(const std::string& folder, std::vector<FolderEntry>& entries) const = 0;
};

// Enumeration through the POSIX directory calls.
class PosixFolderEnumerator : public FolderEnumerator {
 public:
  bool list(const std::string& folder, std::vector<FolderEntry>& entries) const override;
};

}  // namespace Vennatrope
