// How a file is to be replaced, decided before anything is written.
#pragma once

#include <sys/stat.h>

#include <string>

namespace Vennatrope {

struct ReplacementPlan {
  std::string target;  // the file itself, a link followed
  std::string folder;  // its folder
  std::string name;    // its name in the folder
  bool existed = false;
  struct stat old = {};  // when it existed

  // Renaming a new file over the old one would lose what belongs to the old file (a second hard
  // link; an owner or group this user cannot give the new file), or the folder takes no new file:
  // the new bytes are then written over the old ones, after a copy of those is put aside.
  bool inPlace = false;
  std::string whyInPlace;
  // Where that copy goes: the file's folder, or the temporary folder when the file's own is not
  // writable.
  std::string copyFolder;

  // The plan for replacing `path`; false with a reason that says what is in the way and what to
  // change.
  static bool make(const std::string& path, ReplacementPlan& plan, std::string& reason);

  // Turns the plan to writing in place for `why`: false with a reason when no copy of the old bytes
  // can be made.
  bool goInPlace(const std::string& why, std::string& reason);

  // The temporary folder: $TMPDIR, else /tmp.
  static std::string temporaryFolder();
};

}  // namespace Vennatrope
