// Removes a temporary file that a process ended by a signal would otherwise leave behind, or keeps a
// file that holds the only whole copy of something and says where it is.
#pragma once

#include <string>

namespace Vennatrope {

class TempFileCleanup {
 public:
  // Makes the file `name` in the folder open as `folderFd` known to the signal handlers (once
  // installSignalHandlers() ran) before the file has that name, so that no instant passes with the
  // file there and unknown to them: a signal removes it and the process ends as the signal would
  // have ended it. Until made(), the name may be that of a file made elsewhere (the name was taken);
  // only a signal in that instant removes such a file, and the names given this way are of a form
  // no one else uses. Only one file at a time is known to the signal handlers.
  TempFileCleanup(int folderFd, const std::string& name);
  // Removes the file if it was made here and is not kept.
  ~TempFileCleanup();
  TempFileCleanup(const TempFileCleanup&) = delete;
  TempFileCleanup& operator=(const TempFileCleanup&) = delete;

  // The file now has the name, and it is ours.
  void made() { m_made = true; }
  // The file was renamed, or is to stay: nothing of it is removed at the end.
  void keep() { m_kept = true; }
  // The file holds the only whole copy of something: it stays, at the end and on a signal, and a
  // signal writes `notice` (one line) to standard error; until unprotect().
  void protect(const std::string& notice);
  void unprotect();

  // For the programs that write meshes: on SIGTERM, SIGINT or SIGHUP the current temporary file is
  // removed (or a protected one named) and the process then ends as the signal would have ended it.
  // A signal that the program was started ignoring stays ignored.
  static void installSignalHandlers();

 private:
  int m_folderFd;
  std::string m_name;
  bool m_made = false;
  bool m_kept = false;
  bool m_known = false;  // to the signal handlers
};

}  // namespace Vennatrope
