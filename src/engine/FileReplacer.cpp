#include "engine/FileReplacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "engine/FileDescriptor.h"
#include "engine/TempFileCleanup.h"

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
// Names tried before giving up, each new one after a name that was taken.
constexpr int NAME_ATTEMPTS = 100;

// A fresh name beside the target: hidden, the start of the target's name, six random letters.
std::string tempNameFor(const std::string& name) {
  size_t cut = std::min(name.size(), NAME_BYTES_KEPT);
  // Whole UTF-8 characters only.
  while (cut > 0 && cut < name.size() && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
  static std::atomic<uint64_t> counter{0};
  uint64_t x = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (uint64_t(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // splitmix64: every input bit moves every letter.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string suffix(6, 'X');
  for (char& c : suffix) {
    c = letters[x % 62];
    x /= 62;
  }
  return "." + name.substr(0, cut) + "." + suffix;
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
  if (!writeAll(fd, bytes.data(), bytes.size(), err)) {
    reason = errnoText(err);
    return false;
  }
  if (::fsync(fd) != 0) {
    reason = errnoText(errno);
    return false;
  }
  return true;
}

std::string cannotCreate(const std::string& folder, int err) {
  return "cannot create a file in " + folder + ": " + errnoText(err);
}

// Closes the complete new file and renames it over the target; on failure `cleanup` removes it.
bool closeAndRename(FileDescriptor& file, int dir, const std::string& temp, const std::string& targetName,
                    TempFileCleanup& cleanup, std::string& reason) {
  if (!file.close() || ::renameat(dir, temp.c_str(), dir, targetName.c_str()) != 0) {
    const int err = errno;
    reason = errnoText(err);
    return false;
  }
  cleanup.keep();
  return true;
}

enum class Outcome { REPLACED, FAILED, NOT_OFFERED };

// The new file without a name until it is complete and on the disk.
Outcome replaceThroughUnnamedFile(int dir, const std::string& folder, const std::string& targetName,
                                  const struct stat* old, const std::vector<uint8_t>& bytes,
                                  std::string& reason) {
  FileDescriptor file(::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600));
  if (!file.valid()) {
    const int err = errno;
    // The file system, or the kernel, has no unnamed files.
    if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) return Outcome::NOT_OFFERED;
    reason = cannotCreate(folder, err);
    return Outcome::FAILED;
  }
  if (!fill(file.get(), old, bytes, reason)) return Outcome::FAILED;

  // Linking through /proc needs no privilege; AT_EMPTY_PATH is for systems without /proc.
  const std::string self = "/proc/self/fd/" + std::to_string(file.get());
  std::string temp;
  int err = EEXIST;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && err == EEXIST; ++attempt) {
    temp = tempNameFor(targetName);
    if (::linkat(AT_FDCWD, self.c_str(), dir, temp.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
        (errno != EEXIST && ::linkat(file.get(), "", dir, temp.c_str(), AT_EMPTY_PATH) == 0))
      err = 0;
    else
      err = errno;
  }
  if (err == EEXIST) {
    reason = cannotCreate(folder, err);
    return Outcome::FAILED;
  }
  // No way to name it here: written again as a named file.
  if (err != 0) return Outcome::NOT_OFFERED;
  TempFileCleanup cleanup(dir, temp);
  return closeAndRename(file, dir, temp, targetName, cleanup, reason) ? Outcome::REPLACED : Outcome::FAILED;
}

// The new file named from the start.
bool replaceThroughNamedFile(int dir, const std::string& folder, const std::string& targetName,
                             const struct stat* old, const std::vector<uint8_t>& bytes, std::string& reason) {
  FileDescriptor file;
  std::string temp;
  int err = EEXIST;
  for (int attempt = 0; attempt < NAME_ATTEMPTS && err == EEXIST; ++attempt) {
    temp = tempNameFor(targetName);
    file.reset(::openat(dir, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    err = file.valid() ? 0 : errno;
  }
  if (err != 0) {
    reason = cannotCreate(folder, err);
    return false;
  }
  TempFileCleanup cleanup(dir, temp);
  return fill(file.get(), old, bytes, reason) && closeAndRename(file, dir, temp, targetName, cleanup, reason);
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
    reason = cannotCreate(folder, err);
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
