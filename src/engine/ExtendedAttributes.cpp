#include "engine/ExtendedAttributes.h"

#include <sys/xattr.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace Vennatrope {

namespace {

// Errors that mean the file system keeps no extended attributes.
bool unsupported(int err) {
  return err == ENOTSUP || err == ENOSYS;
}

// Reads a list or a value whose size may change between asking and reading; -1 with errno.
template <class Read>
ssize_t readGrowing(std::vector<char>& buffer, Read read) {
  for (;;) {
    const ssize_t size = read(nullptr, 0);
    if (size < 0) return -1;
    buffer.resize(size_t(size));
    const ssize_t got = read(buffer.data(), buffer.size());
    if (got >= 0 || errno != ERANGE) {
      if (got >= 0) buffer.resize(size_t(got));
      return got;
    }
  }
}

// The names in a list of zero-ended names, sorted.
std::vector<std::string> namesOf(const std::vector<char>& list) {
  std::vector<std::string> names;
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::find(list.begin() + long(at), list.end(), '\0') - list.begin();
    if (end > at) names.emplace_back(list.data() + at, end - at);
    at = end + 1;
  }
  std::sort(names.begin(), names.end());
  return names;
}

bool fail(std::string& failure, const std::string& what, int err) {
  failure = what + ": " + std::strerror(err);
  return false;
}

}  // namespace

bool ExtendedAttributes::carryOver(const std::string& from, int toFd, std::string& failure) {
  const char* path = from.c_str();
  std::vector<char> list;
  if (readGrowing(list, [&](char* b, size_t n) { return ::listxattr(path, b, n); }) < 0) {
    if (unsupported(errno))
      list.clear();
    else
      return fail(failure, "cannot list the extended attributes", errno);
  }
  const std::vector<std::string> oldNames = namesOf(list);
  if (readGrowing(list, [&](char* b, size_t n) { return ::flistxattr(toFd, b, n); }) < 0) {
    if (!unsupported(errno)) return fail(failure, "cannot list the new file's extended attributes", errno);
    if (!oldNames.empty()) return fail(failure, "cannot set the extended attribute " + oldNames[0], errno);
    return true;
  }
  const std::vector<std::string> newNames = namesOf(list);

  std::vector<char> value, present;
  for (const std::string& name : oldNames) {
    if (readGrowing(value, [&](char* b, size_t n) { return ::getxattr(path, name.c_str(), b, n); }) < 0) {
      // Gone since it was listed.
      if (errno == ENODATA) continue;
      return fail(failure, "cannot read the extended attribute " + name, errno);
    }
    // One the new file has already, as the label a security module gives every file, stays.
    if (std::binary_search(newNames.begin(), newNames.end(), name) &&
        readGrowing(present, [&](char* b, size_t n) { return ::fgetxattr(toFd, name.c_str(), b, n); }) >= 0 &&
        present == value)
      continue;
    if (::fsetxattr(toFd, name.c_str(), value.data(), value.size(), 0) != 0)
      return fail(failure, "cannot set the extended attribute " + name, errno);
  }
  for (const std::string& name : newNames)
    if (!std::binary_search(oldNames.begin(), oldNames.end(), name) &&
        ::fremovexattr(toFd, name.c_str()) != 0 && errno != ENODATA)
      return fail(failure, "cannot remove the extended attribute " + name, errno);
  return true;
}

}  // namespace Vennatrope
