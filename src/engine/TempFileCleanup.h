// Removes a temporary file that a process ended by a signal would otherwise leave behind.
#pragma once

#include <string>

namespace Vennatrope {

class TempFileCleanup {
 public:
  // While this lives, the file `name` in the folder open as `folderFd` is removed if the process is
  // ended by SIGTERM, SIGINT or SIGHUP (once installSignalHandlers() ran); it is removed when this
  // goes, unless kept. Only one file at a time is known to the signal handlers.
  TempFileCleanup(int folderFd, const std::string& name);
  ~TempFileCleanup();
  TempFileCleanup(const TempFileCleanup&) = delete;
  TempFileCleanup& operator=(const TempFileCleanup&) = delete;

  // The file was renamed: nothing of it is left to remove.
  void keep() { m_kept = true; }

  // For the programs that write meshes: on SIGTERM, SIGINT or SIGHUP the current temporary file is
  // removed and the process then ends as the signal would have ended it. A signal that the program
  // was started ignoring stays ignored.
  static void installSignalHandlers();

 private:
  int m_folderFd;
  std::string m_name;
  bool m_kept = false;
  bool m_known = false;  // to the signal handlers
};

}  // namespace Vennatrope
