// Listing a folder into a sorted set of names.
#pragma once

#include <set>
#include <string>

#include "app/FolderEnumerator.h"

namespace Vennatrope {

// File mode (dirs false): adds the name of every file directly in `dir`. Folder mode: adds every
// sub-folder at any depth, as its full path, or from "Textures/" on when its path holds
// "/Textures/". A folder that cannot be listed, or an empty `dir`, adds nothing; a trailing
// separator on `dir` makes no difference. Linked folders are listed but not entered.
void parseDir(const FolderEnumerator& enumerator, const std::string& dir, std::set<std::string>& out,
              bool dirs);

}  // namespace Vennatrope
