// Extended attributes (POSIX ACLs among them) carried from one file to another.
#pragma once

#include <string>

namespace Vennatrope {

class ExtendedAttributes {
 public:
  // Gives the file open as `toFd` the extended attributes of the file at `from`, and only those:
  // ones the new file got by itself (an ACL inherited from its folder) are removed. False, with the
  // attribute and the reason in `failure`, when one cannot be read, set or removed; the new file
  // may then hold some of them. A file system without extended attributes has none to copy.
  static bool carryOver(const std::string& from, int toFd, std::string& failure);
};

}  // namespace Vennatrope
