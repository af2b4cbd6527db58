// Replaces a file's contents without ever leaving it half written.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Vennatrope {

class FileReplacer {
 public:
  // How the new file is made. Where the file system offers it, the new file has no name until it is
  // complete, so that a process killed while writing leaves nothing behind; elsewhere it is named
  // from the start, and only the handlers of TempFileCleanup remove it after a signal.
  enum class NewFile { UNNAMED_WHERE_OFFERED, NAMED };

  // Writes `bytes` to a new file in the target's folder, flushes it to the disk and renames it
  // over `path` (a link is followed to the file it names). The old file keeps its contents on
  // every failure, the new file is removed, and `reason` tells what went wrong. A file without
  // any write permission bit counts as read-only and is not replaced. The new file takes the old
  // one's permission bits.
  static bool replace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason,
                      NewFile newFile = NewFile::UNNAMED_WHERE_OFFERED);
};

}  // namespace Vennatrope
