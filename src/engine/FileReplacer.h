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

  enum class Result {
    REPLACED,
    UNCHANGED,  // the file is as it was
    // Written in place, the file could neither be finished nor given its old bytes back: they are
    // kept in a copy that the reason names.
    DAMAGED,
  };

  // Writes `bytes` to a new file in the target's folder, flushes it to the disk and renames it
  // over `path` (a link is followed to the file it names). The new file takes the old one's
  // owner, group, permission bits and extended attributes (ACLs among them). Where renaming cannot
  // keep what belongs to the old file (a second hard link, an owner or group this user cannot
  // give, an attribute this user cannot set, a folder that takes no new file), the bytes are
  // written over the old ones instead, after a complete copy of those is flushed to the disk beside
  // the file or in the temporary folder; the copy goes once the file is whole again. On failure
  // `reason` tells what went wrong; the file is as it was unless the result is DAMAGED. A file
  // without any write permission bit counts as read-only and is not replaced.
  static Result replace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason,
                        NewFile newFile = NewFile::UNNAMED_WHERE_OFFERED);

  // Whether replace() can write `path`, asked before the new bytes are made: false with a reason
  // that says what is in the way and what to change.
  static bool check(const std::string& path, std::string& reason);
};

}  // namespace Vennatrope
