#include "engine/FileReplacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

namespace Vennatrope {

namespace {

std::string errnoText(int err) {
  return std::strerror(err);
}

// Writes all bytes, resuming after interruptions and short writes.
bool writeAll(int fd, const uint8_t* data, size_t size, int& err) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += n;
    size -= size_t(n);
  }
  return true;
}

// Bytes of the target's name kept in the new file's name: enough to tell whose it is, short enough
// that the name fits the folder's limit whatever the target's length.
constexpr size_t NAME_BYTES_KEPT = 32;

std::string tempNameFor(const std::string& name) {
  size_t cut = std::min(name.size(), NAME_BYTES_KEPT);
  // Whole UTF-8 characters only.
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  return "." + name.substr(0, cut) + ".XXXXXX";
}

}  // namespace

bool FileReplacer::replace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path target(path);
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::canonical(target, ec);
    if (ec) {
      reason = ec.message();
      return false;
    }
  }

  struct stat old;
  const bool existed = ::stat(target.c_str(), &old) == 0;
  if (!existed && errno != ENOENT) {
    reason = errnoText(errno);
    return false;
  }
  if (existed) {
    if (!S_ISREG(old.st_mode)) {
      reason = "not a regular file";
      return false;
    }
    if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
      reason = "the file is read-only";
      return false;
    }
    if (::access(target.c_str(), W_OK) != 0) {
      reason = errnoText(errno);
      return false;
    }
  }

  const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
  std::string temp = (folder / tempNameFor(target.filename().string())).string();
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    reason = "cannot create a file in " + folder.string() + ": " + errnoText(errno);
    return false;
  }
  const auto fail = [&](const std::string& why) {
    ::unlink(temp.c_str());
    reason = why;
    return false;
  };

  int err = 0;
  if (existed) {
    if (::fchown(fd, old.st_uid, old.st_gid) != 0) {
      // Only a privileged process may hand the file to another owner; the new file stays ours.
    }
    if (::fchmod(fd, old.st_mode & 07777) != 0) {
      err = errno;
      ::close(fd);
      return fail(errnoText(err));
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
      // The new file keeps the private mode it was created with.
    }
  }
  if (!writeAll(fd, bytes.data(), bytes.size(), err)) {
    ::close(fd);
    return fail(errnoText(err));
  }
  if (::fsync(fd) != 0) {
    err = errno;
    ::close(fd);
    return fail(errnoText(err));
  }
  if (::close(fd) != 0) return fail(errnoText(errno));
  if (std::rename(temp.c_str(), target.c_str()) != 0) return fail(errnoText(errno));

  // Make the rename itself durable; the new contents are in place either way.
  const int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return true;
}

}  // namespace Vennatrope
