#include "engine/FileReplacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/FileBytes.h"
#include "engine/FileDescriptor.h"
#include "engine/FolderFile.h"

namespace Vennatrope {

namespace {

std::string errnoText(int err) {
  return std::strerror(err);
}

// The new file's owner and mode, its bytes, flushed to the disk.
bool fill(int fd, const struct stat* old, const std::vector<uint8_t>& bytes, std::string& reason) {
  int err = 0;
  if (old) {
    if (::fchown(fd, old->st_uid, old->st_gid) != 0) {
      // Only a privileged process may hand the file to another owner; the new file stays ours.
    }
    if (::fchmod(fd, old->st_mode & 07777) != 0) {
      reason = errnoText(errno);
      return false;
    }
  } else {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
      // The new file keeps the private mode it was created with.
    }
  }
  if (!writeAllAt(fd, bytes.data(), bytes.size(), 0, err)) {
    reason = errnoText(err);
    return false;
  }
  if (::fsync(fd) != 0) {
    reason = errnoText(errno);
    return false;
  }
  return true;
}

enum class Outcome { REPLACED, FAILED, NOT_OFFERED };

// The new file without a name until it is complete and on the disk.
Outcome replaceThroughUnnamedFile(int dir, const std::string& folder, const std::string& targetName,
                                  const struct stat* old, const std::vector<uint8_t>& bytes,
                                  std::string& reason) {
  FolderFile file(dir, folder, targetName);
  switch (file.makeUnnamed(reason)) {
    case FolderFile::Made::DONE:
      break;
    case FolderFile::Made::NOT_OFFERED:
      return Outcome::NOT_OFFERED;
    case FolderFile::Made::FAILED:
      return Outcome::FAILED;
  }
  if (!fill(file.fd(), old, bytes, reason)) return Outcome::FAILED;
  switch (file.name(reason)) {
    case FolderFile::Made::DONE:
      break;
    // No way to name it here: written again as a named file.
    case FolderFile::Made::NOT_OFFERED:
      return Outcome::NOT_OFFERED;
    case FolderFile::Made::FAILED:
      return Outcome::FAILED;
  }
  return file.closeAndRenameOver(targetName, reason) ? Outcome::REPLACED : Outcome::FAILED;
}

// The new file named from the start.
bool replaceThroughNamedFile(int dir, const std::string& folder, const std::string& targetName,
                             const struct stat* old, const std::vector<uint8_t>& bytes, std::string& reason) {
  FolderFile file(dir, folder, targetName);
  return file.makeNamed(reason) && fill(file.fd(), old, bytes, reason) &&
         file.closeAndRenameOver(targetName, reason);
}

}  // namespace

bool FileReplacer::replace(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason,
                           NewFile newFile) {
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

  const std::string folder = (target.has_parent_path() ? target.parent_path() : fs::path(".")).string();
  const std::string targetName = target.filename().string();
  // A path handle: enough to make, name and rename files in the folder, even one we may not list.
  const FileDescriptor dir(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) {
    const int err = errno;
    reason = cannotCreateIn(folder, err);
    return false;
  }
  const struct stat* oldFile = existed ? &old : nullptr;
  Outcome outcome = Outcome::NOT_OFFERED;
  if (newFile == NewFile::UNNAMED_WHERE_OFFERED)
    outcome = replaceThroughUnnamedFile(dir.get(), folder, targetName, oldFile, bytes, reason);
  if (outcome == Outcome::FAILED) return false;
  if (outcome == Outcome::NOT_OFFERED &&
      !replaceThroughNamedFile(dir.get(), folder, targetName, oldFile, bytes, reason))
    return false;

  // Make the rename itself durable; the new contents are in place either way.
  const FileDescriptor synced(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (synced.valid()) ::fsync(synced.get());
  return true;
}

}  // namespace Vennatrope
