#include "engine/FileReplacer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "engine/ExtendedAttributes.h"
#include "engine/FileBytes.h"
#include "engine/FileDescriptor.h"
#include "engine/FolderFile.h"
#include "engine/InPlaceWriter.h"
#include "engine/ReplacementPlan.h"

namespace Vennatrope {

namespace {

enum class Outcome { DONE, FAILED, NOT_OFFERED, IN_PLACE };

// Gives the new file what the old one had: owner and group, extended attributes, permission bits.
// IN_PLACE, with the reason in `whyInPlace`, when renaming the new file over the old one would lose
// some of it.
Outcome takeOver(int fd, const ReplacementPlan& plan, std::string& reason, std::string& whyInPlace) {
  if (!plan.existed) {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    if (::fchmod(fd, 0666 & ~mask) != 0) {
      // The new file keeps the private mode it was created with.
    }
    return Outcome::DONE;
  }
  if (::fchown(fd, plan.old.st_uid, plan.old.st_gid) != 0) {
    whyInPlace = "a new file cannot be given its owner and group (" + std::string(std::strerror(errno)) + ")";
    return Outcome::IN_PLACE;
  }
  std::string failure;
  if (!ExtendedAttributes::carryOver(plan.target, fd, failure)) {
    whyInPlace = "a new file cannot be given its extended attributes (" + failure + ")";
    return Outcome::IN_PLACE;
  }
  // Last: a change of owner clears the set-user and set-group bits.
  if (::fchmod(fd, plan.old.st_mode & 07777) != 0) {
    reason = std::strerror(errno);
    return Outcome::FAILED;
  }
  return Outcome::DONE;
}

// The new file's bytes, flushed to the disk.
bool fill(int fd, const std::vector<uint8_t>& bytes, std::string& reason) {
  int err = 0;
  if (!writeAllAt(fd, bytes.data(), bytes.size(), 0, err)) {
    reason = std::strerror(err);
    return false;
  }
  if (::fsync(fd) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  return true;
}

Outcome outcomeOf(FolderFile::Made made) {
  switch (made) {
    case FolderFile::Made::DONE:
      return Outcome::DONE;
    case FolderFile::Made::NOT_OFFERED:
      return Outcome::NOT_OFFERED;
    case FolderFile::Made::FAILED:
      break;
  }
  return Outcome::FAILED;
}

// The new file, without a name until it is complete and on the disk, renamed over the target.
Outcome replaceThroughUnnamedFile(const ReplacementPlan& plan, int dir, const std::vector<uint8_t>& bytes,
                                  std::string& reason, std::string& whyInPlace) {
  FolderFile file(dir, plan.folder, plan.name);
  Outcome outcome = outcomeOf(file.makeUnnamed(reason));
  if (outcome == Outcome::DONE) outcome = takeOver(file.fd(), plan, reason, whyInPlace);
  if (outcome == Outcome::DONE && !fill(file.fd(), bytes, reason)) outcome = Outcome::FAILED;
  // No way to name it here: written again as a named file.
  if (outcome == Outcome::DONE) outcome = outcomeOf(file.name(FolderFile::NameForm::TEMPORARY, reason));
  if (outcome == Outcome::DONE && !file.closeAndRenameOver(plan.name, reason)) outcome = Outcome::FAILED;
  return outcome;
}

// The new file named from the start, renamed over the target.
Outcome replaceThroughNamedFile(const ReplacementPlan& plan, int dir, const std::vector<uint8_t>& bytes,
                                std::string& reason, std::string& whyInPlace) {
  FolderFile file(dir, plan.folder, plan.name);
  if (!file.makeNamed(reason)) return Outcome::FAILED;
  const Outcome outcome = takeOver(file.fd(), plan, reason, whyInPlace);
  if (outcome != Outcome::DONE) return outcome;
  return fill(file.fd(), bytes, reason) && file.closeAndRenameOver(plan.name, reason) ? Outcome::DONE
                                                                                      : Outcome::FAILED;
}

}  // namespace

bool FileReplacer::check(const std::string& path, std::string& reason) {
  ReplacementPlan plan;
  return ReplacementPlan::make(path, plan, reason);
}

FileReplacer::Result FileReplacer::replace(const std::string& path, const std::vector<uint8_t>& bytes,
                                           std::string& reason, NewFile newFile) {
  ReplacementPlan plan;
  if (!ReplacementPlan::make(path, plan, reason)) return Result::UNCHANGED;
  if (!plan.inPlace) {
    // A path handle: enough to make, name and rename files in the folder, even one we may not list.
    const FileDescriptor dir(::open(plan.folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!dir.valid()) {
      reason = cannotCreateIn(plan.folder, errno);
      return Result::UNCHANGED;
    }
    std::string whyInPlace;
    Outcome outcome = Outcome::NOT_OFFERED;
    if (newFile == NewFile::UNNAMED_WHERE_OFFERED)
      outcome = replaceThroughUnnamedFile(plan, dir.get(), bytes, reason, whyInPlace);
    if (outcome == Outcome::NOT_OFFERED)
      outcome = replaceThroughNamedFile(plan, dir.get(), bytes, reason, whyInPlace);
    if (outcome == Outcome::FAILED) return Result::UNCHANGED;
    if (outcome == Outcome::DONE) {
      // Make the rename itself durable; the new contents are in place either way.
      const FileDescriptor synced(::open(plan.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (synced.valid()) ::fsync(synced.get());
      return Result::REPLACED;
    }
    if (!plan.goInPlace(whyInPlace, reason)) return Result::UNCHANGED;
  }
  return InPlaceWriter::write(plan, bytes, newFile, reason);
}

}  // namespace Vennatrope
