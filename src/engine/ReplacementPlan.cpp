/*
 * Works out how the file at a path can be written, judged by this process's effective user and
 * groups. make resets the plan, resolves a symbolic link, and checks the folder and any existing
 * file. A new file needs only a writable, searchable folder. An existing file must be a regular,
 * writable file. It is written in place when a new file could not stand in for it, and goInPlace
 * then checks that its old bytes can be read and copied somewhere with room. Every refusal returns
 * false with a readable reason.
 */
#include "engine/ReplacementPlan.h"

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/FolderFile.h"

namespace Vennatrope {

namespace {

// 0, or why this process may not do `mode` (W_OK, R_OK...) to `path` by its effective ids.
int accessError(const std::string& path, int mode) {
  // AT_EACCESS checks with the effective ids rather than the real ones; errno is read right after
  // the failed call.
  return ::faccessat(AT_FDCWD, path.c_str(), mode, AT_EACCESS) == 0 ? 0 : errno;
}

bool inOurGroups(gid_t gid) {
  if (gid == ::getegid()) return true;
  // A first call with 0 asks only for the count; a negative count leaves the list empty, so only
  // the effective group can match.
  const int count = ::getgroups(0, nullptr);
  std::vector<gid_t> groups(size_t(count > 0 ? count : 0));
  const int got = groups.empty() ? 0 : ::getgroups(int(groups.size()), groups.data());
  for (int i = 0; i < got; ++i)
    if (groups[size_t(i)] == gid) return true;
  return false;
}

// Whether a new file of ours can be given `old`'s owner and group.
bool canGiveOwnerOf(const struct stat& old) {
  // Root may give any owner; anyone else only keeps the owner when the file is already theirs and
  // its group is one of theirs.
  return ::geteuid() == 0 || (old.st_uid == ::geteuid() && inOurGroups(old.st_gid));
}

}  // namespace

std::string ReplacementPlan::temporaryFolder() {
  const char* tmp = std::getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return tmp && *tmp ? tmp : "/tmp";
}

bool ReplacementPlan::make(const std::string& path, ReplacementPlan& plan, std::string& reason) {
  namespace fs = std::filesystem;
  plan = ReplacementPlan();
  std::error_code ec;
  fs::path target(path);
  // symlink_status looks at the link without following it; a link is resolved so that the file it
  // points to is planned for, not the link.
  if (fs::is_symlink(fs::symlink_status(target, ec))) {
    target = fs::canonical(target, ec);
    if (ec) {
      reason = ec.message();
      return false;
    }
  }
  plan.target = target.string();
  plan.folder = (target.has_parent_path() ? target.parent_path() : fs::path(".")).string();
  plan.name = target.filename().string();

  // errno is read only when stat failed; ENOENT means the file is new, and then only the folder's
  // permissions matter.
  plan.existed = ::stat(plan.target.c_str(), &plan.old) == 0;
  if (!plan.existed && errno != ENOENT) {
    reason = std::strerror(errno);
    return false;
  }
  const int folderError = accessError(plan.folder, W_OK | X_OK);
  if (!plan.existed) {
    if (folderError == 0) return true;
    reason = cannotCreateIn(plan.folder, folderError);
    if (folderError == EACCES || folderError == EPERM) reason += "; make the folder writable";
    return false;
  }

  const struct stat& old = plan.old;
  if (!S_ISREG(old.st_mode)) {
    reason = "not a regular file";
    return false;
  }
  // Any write bit passes here; whether this user may actually write is asked next.
  if ((old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    reason = "the file is read-only; give it write permission first";
    return false;
  }
  if (const int err = accessError(plan.target, W_OK)) {
    reason = std::strerror(err);
    if (err == EACCES)
      reason += ": this user may not write to the file; give it write permission for this user";
    return false;
  }

  // The first of these that holds forces writing in place: a new file would split hard links, lose
  // its owner or group, or could not be made in the folder. With none of them, inPlace stays
  // false.
  std::string why;
  if (old.st_nlink > 1)
    why = "it has " + std::to_string(old.st_nlink) + " hard links";
  else if (!canGiveOwnerOf(old))
    why = "it belongs to another user or group, which a new file could not be given";
  else if (folderError != 0)
    why = "its folder " + plan.folder + " is not writable";
  return why.empty() || plan.goInPlace(why, reason);
}

bool ReplacementPlan::goInPlace(const std::string& why, std::string& reason) {
  inPlace = true;
  whyInPlace = why;
  const std::string written =
      "it is written in place, as " + why + ", and that needs a copy of its old bytes first, but ";
  if (const int err = accessError(target, R_OK)) {
    reason = written + "the file cannot be read (" + std::strerror(err) + "); make it readable";
    return false;
  }
  // The copy goes beside the file when its folder allows it, otherwise into TMPDIR or /tmp.
  copyFolder = accessError(folder, W_OK | X_OK) == 0 ? folder : temporaryFolder();
  if (const int err = accessError(copyFolder, W_OK | X_OK)) {
    reason = written + "the temporary folder " + copyFolder + " cannot take it (" + std::strerror(err) +
             "); make the folder " + folder + " or " + copyFolder +
             " writable, or set TMPDIR to a writable folder";
    return false;
  }
  struct statvfs space;
  // When statvfs fails, the room check is skipped. For example, 10 free blocks of 4096 bytes give
  // 40960 bytes, too few for a 50000-byte file.
  if (::statvfs(copyFolder.c_str(), &space) == 0 &&
      uintmax_t(space.f_bavail) * space.f_frsize < uintmax_t(old.st_size)) {
    reason = written + "the folder " + copyFolder + " has room for " +
             std::to_string(uintmax_t(space.f_bavail) * space.f_frsize) + " of its " +
             std::to_string(old.st_size) + " bytes; free some space there";
    return false;
  }
  return true;
}

}  // namespace Vennatrope
