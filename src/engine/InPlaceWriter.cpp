#include "engine/InPlaceWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>

#include "engine/FileBytes.h"
#include "engine/FileDescriptor.h"
#include "engine/FolderFile.h"
#include "kit/hkCheck.h"

namespace Vennatrope {

namespace {

using Result = FileReplacer::Result;
using Made = FolderFile::Made;

// Gives `file` the first `size` bytes of `from`, flushed to the disk: 0 or the error.
int fillFrom(int file, int from, off_t size) {
  int err = 0;
  if (!copyBytes(from, file, size, err)) return err;
  return ::fsync(file) == 0 ? 0 : errno;
}

// Gives `file` exactly `bytes`, flushed to the disk: 0 or the error. The old bytes are written over
// where they lie, so that no more room is taken than the longer of the two needs.
int overwrite(int file, const uint8_t* bytes, size_t size) {
  int err = 0;
  if (!writeAllAt(file, bytes, size, 0, err)) return err;
  if (::ftruncate(file, off_t(size)) != 0 || ::fsync(file) != 0) return errno;
  return 0;
}

// The copy of the mesh's `size` bytes, complete, on the disk and named; the copy's own way of being
// made when `unnamed`.
Made makeCopy(std::optional<FolderFile>& copy, const ReplacementPlan& plan, int copyDir, bool unnamed,
              int mesh, const struct stat& old, std::string& reason) {
  copy.reset();
  copy.emplace(copyDir, plan.copyFolder, plan.name);
  const Made made = unnamed ? copy->makeUnnamed(reason) : copy->makeNamed(reason) ? Made::DONE : Made::FAILED;
  if (made != Made::DONE) return made;
  // The owner's to read, where this user may give it away.
  if (::fchown(copy->fd(), old.st_uid, old.st_gid) != 0) {
    // It stays this user's, readable by this user only.
  }
  if (const int err = fillFrom(copy->fd(), mesh, old.st_size)) {
    reason = "cannot copy its old bytes to " + plan.copyFolder + ": " + std::strerror(err);
    return Made::FAILED;
  }
  return copy->name(FolderFile::NameForm::KEPT_COPY, reason);
}

}  // namespace

Result InPlaceWriter::write(const ReplacementPlan& plan, const std::vector<uint8_t>& bytes,
                            FileReplacer::NewFile newFile, std::string& reason) {
  HK_CHECK(plan.inPlace && !plan.copyFolder.empty());
  // Not blocking: should the name have come to stand for a pipe meanwhile, the open must not wait.
  const FileDescriptor mesh(::open(plan.target.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat old;
  if (!mesh.valid() || ::fstat(mesh.get(), &old) != 0) {
    reason = std::strerror(errno);
    return Result::UNCHANGED;
  }
  if (!S_ISREG(old.st_mode)) {
    reason = "not a regular file";
    return Result::UNCHANGED;
  }

  const FileDescriptor copyDir(::open(plan.copyFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!copyDir.valid()) {
    reason = cannotCreateIn(plan.copyFolder, errno);
    return Result::UNCHANGED;
  }
  std::optional<FolderFile> copy;
  Made made = Made::NOT_OFFERED;
  if (newFile == FileReplacer::NewFile::UNNAMED_WHERE_OFFERED)
    made = makeCopy(copy, plan, copyDir.get(), true, mesh.get(), old, reason);
  if (made == Made::NOT_OFFERED) made = makeCopy(copy, plan, copyDir.get(), false, mesh.get(), old, reason);
  if (made != Made::DONE) return Result::UNCHANGED;
  // The copy's name is on the disk before the file is touched.
  const FileDescriptor synced(::open(plan.copyFolder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (synced.valid()) ::fsync(synced.get());

  const std::string copyPath = plan.copyFolder + "/" + copy->currentName();
  copy->cleanup().protect("Ended while '" + plan.target +
                          "' was written in place: its old contents are kept in '" + copyPath + "'.");
  const int err = overwrite(mesh.get(), bytes.data(), bytes.size());
  if (err == 0) {
    copy->cleanup().unprotect();
    return Result::REPLACED;
  }
  reason = std::strerror(err);
  int backErr = 0;
  if (!copyBytes(copy->fd(), mesh.get(), old.st_size, backErr) || ::ftruncate(mesh.get(), old.st_size) != 0 ||
      ::fsync(mesh.get()) != 0) {
    if (backErr == 0) backErr = errno;
    reason += "; writing its old contents back failed too (" + std::string(std::strerror(backErr)) +
              "), so they are kept in '" + copyPath + "'";
    return Result::DAMAGED;
  }
  copy->cleanup().unprotect();
  return Result::UNCHANGED;
}

}  // namespace Vennatrope
