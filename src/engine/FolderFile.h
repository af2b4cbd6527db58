// A new file in a folder that gets its final name only once it is complete.
#pragma once

#include <optional>
#include <string>

#include "engine/FileDescriptor.h"
#include "engine/TempFileCleanup.h"
#include "kit/hkCheck.h"

namespace Vennatrope {

class FolderFile {
 public:
  enum class Made { DONE, FAILED, NOT_OFFERED };
  // The names given: ".NAME.XXXXXX" while the file is written, "NAME.XXXXXX.old" for a copy that is
  // kept; NAME is the start of the name the file is made for, XXXXXX six random letters.
  enum class NameForm { TEMPORARY, KEPT_COPY };

  // `dir` is the folder open (a path handle is enough), `folder` its path for messages, `forName`
  // the name of the file this one is made for.
  FolderFile(int dir, std::string folder, std::string forName);

  // Makes the file without a name, so that a process killed while writing it leaves nothing behind;
  // NOT_OFFERED where the file system or the kernel has no unnamed files.
  Made makeUnnamed(std::string& reason);
  // Makes the file under a fresh temporary name, which the signal handlers of TempFileCleanup
  // remove and which goes when this does, unless the file was renamed.
  bool makeNamed(std::string& reason);
  int fd() const { return m_file.get(); }

  // Gives the complete file a fresh name of `form`. An unnamed file's name is known to the signal
  // handlers before it exists; a named file's temporary name becomes the new one and is known to
  // them just after. NOT_OFFERED: an unnamed file cannot be named on this system.
  Made name(NameForm form, std::string& reason);
  // Closes the complete named file and renames it over `target`, a name in the same folder.
  bool closeAndRenameOver(const std::string& target, std::string& reason);

  const std::string& currentName() const { return m_name; }
  // What becomes of the file's name when this goes.
  TempFileCleanup& cleanup() {
    HK_CHECK(m_cleanup.has_value());
    return *m_cleanup;
  }

 private:
  std::string freshName(NameForm form) const;

  int m_dir;
  std::string m_folder;
  std::string m_forName;
  FileDescriptor m_file;
  std::string m_name;
  std::optional<TempFileCleanup> m_cleanup;
};

// "cannot create a file in FOLDER: REASON".
std::string cannotCreateIn(const std::string& folder, int err);

}  // namespace Vennatrope
