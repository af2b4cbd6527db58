/*
 * Makes a new file in one folder beside a target and later renames it over that target. The file
 * is made either without a name (O_TMPFILE) and linked under a name once complete, or created at
 * once under a fresh temporary name. Each name is handed to a TempFileCleanup, which is told to
 * keep it only once the name has become the target's or has moved on. A name is built from up to
 * 32 bytes of the target's name and six random characters, and a fresh one is tried whenever a
 * name is already taken.
 */
#include "engine/FolderFile.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

#include "kit/hkCheck.h"

namespace Vennatrope {

namespace {

// Bytes of the target's name kept in the new file's name: enough to tell whose it is, short enough
// that the name fits the folder's limit whatever the target's length.
constexpr size_t NAME_BYTES_KEPT = 32;
// Names tried before giving up, each new one after a name that was taken.
constexpr int NAME_ATTEMPTS = 100;

std::string randomLetters() {
  static std::atomic<uint64_t> counter{0};
  // Mixes the clock, the process id shifted high and a per-process counter, so two calls in the
  // same clock tick still start from different values.
  uint64_t x = uint64_t(std::chrono::steady_clock::now().time_since_epoch().count()) ^
               (uint64_t(::getpid()) << 40) ^ (counter.fetch_add(1) * 0x9E3779B97F4A7C15ull);
  // splitmix64: every input bit moves every letter.
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  x ^= x >> 31;
  static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::string six(6, 'X');
  // Each character is x % 62, an index into the 62 letters and digits, after which x is divided by
  // 62: six base-62 digits of the mixed value.
  for (char& c : six) {
    c = letters[x % 62];
    x /= 62;
  }
  return six;
}

}  // namespace

std::string cannotCreateIn(const std::string& folder, int err) {
  return "cannot create a file in " + folder + ": " + std::strerror(err);
}

FolderFile::FolderFile(int dir, std::string folder, std::string forName)
    : m_dir(dir), m_folder(std::move(folder)), m_forName(std::move(forName)) {}

std::string FolderFile::freshName(NameForm form) const {
  size_t cut = std::min(m_forName.size(), NAME_BYTES_KEPT);
  // Whole UTF-8 characters only.
  while (cut > 0 && cut < m_forName.size() && (static_cast<unsigned char>(m_forName[cut]) & 0xC0) == 0x80)
    --cut;
  const std::string start = m_forName.substr(0, cut);
  // Temporary names begin with a dot, which hides them from ordinary listings.
  return form == NameForm::TEMPORARY ? "." + start + "." + randomLetters()
                                     : start + "." + randomLetters() + ".old";
}

FolderFile::Made FolderFile::makeUnnamed(std::string& reason) {
  // O_TMPFILE on "." relative to `m_dir` makes a file with no link in that folder. Mode 0600 keeps
  // it private until its permissions are set.
  m_file.reset(::openat(m_dir, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600));
  if (m_file.valid()) return Made::DONE;
  const int err = errno;
  // These errors are how a kernel or file system without O_TMPFILE refuses it; any other error is
  // a real failure.
  if (err == EOPNOTSUPP || err == EISDIR || err == EINVAL) return Made::NOT_OFFERED;
  reason = cannotCreateIn(m_folder, err);
  return Made::FAILED;
}

bool FolderFile::makeNamed(std::string& reason) {
  int err = EEXIST;
  // Only a taken name (EEXIST) leads to another attempt; any other error stops the loop at once.
  for (int attempt = 0; attempt < NAME_ATTEMPTS && err == EEXIST; ++attempt) {
    const std::string name = freshName(NameForm::TEMPORARY);
    m_cleanup.reset();
    m_cleanup.emplace(m_dir, name);
    m_file.reset(::openat(m_dir, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    err = m_file.valid() ? 0 : errno;
    if (err == 0) {
      // made() runs only after the O_EXCL create has succeeded, so a name found taken is never
      // marked as this file's.
      m_cleanup->made();
      m_name = name;
    }
  }
  if (err == 0) return true;
  // On failure no name stays registered.
  m_cleanup.reset();
  reason = cannotCreateIn(m_folder, err);
  return false;
}

FolderFile::Made FolderFile::name(NameForm form, std::string& reason) {
  HK_CHECK(m_file.valid());
  int err = EEXIST;
  if (m_name.empty()) {
    // Linking through /proc needs no privilege; AT_EMPTY_PATH is for systems without /proc.
    const std::string self = "/proc/self/fd/" + std::to_string(m_file.get());
    for (int attempt = 0; attempt < NAME_ATTEMPTS && err == EEXIST; ++attempt) {
      const std::string name = freshName(form);
      m_cleanup.reset();
      m_cleanup.emplace(m_dir, name);
      // The second linkat runs only when the first failed for a reason other than a taken name,
      // and errno then comes from it. A name taken in either call leads to another attempt.
      if (::linkat(AT_FDCWD, self.c_str(), m_dir, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ||
          (errno != EEXIST && ::linkat(m_file.get(), "", m_dir, name.c_str(), AT_EMPTY_PATH) == 0)) {
        m_cleanup->made();
        m_name = name;
        return Made::DONE;
      }
      err = errno;
    }
    m_cleanup.reset();
    // Linking failed for a reason other than a taken name, so naming is not offered here. Callers
    // then fall back to a named file.
    if (err != EEXIST) return Made::NOT_OFFERED;
  } else {
    for (int attempt = 0; attempt < NAME_ATTEMPTS && err == EEXIST; ++attempt) {
      const std::string name = freshName(form);
      // RENAME_NOREPLACE never overwrites an existing file; a taken name only leads to another
      // attempt.
      if (::renameat2(m_dir, m_name.c_str(), m_dir, name.c_str(), RENAME_NOREPLACE) == 0) {
        // The old name no longer exists, so its cleanup is told to keep it; a new cleanup covers
        // the new name.
        m_cleanup->keep();
        m_cleanup.reset();
        m_cleanup.emplace(m_dir, name);
        m_cleanup->made();
        m_name = name;
        return Made::DONE;
      }
      err = errno;
    }
  }
  reason = cannotCreateIn(m_folder, err);
  return Made::FAILED;
}

bool FolderFile::closeAndRenameOver(const std::string& target, std::string& reason) {
  HK_CHECK(!m_name.empty() && m_file.valid());
  // The close comes first because some file systems report a failed write only there; either
  // failure leaves errno for the reason.
  if (!m_file.close() || ::renameat(m_dir, m_name.c_str(), m_dir, target.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // The temporary name is now the target's, so the cleanup must leave it.
  m_cleanup->keep();
  return true;
}

}  // namespace Vennatrope
