#include "engine/TempFileCleanup.h"

#include <fcntl.h>
#include <limits.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstring>

namespace Vennatrope {

namespace {

// What the handler removes or names, in memory it can read without allocating or locking: the
// folder is published last, after the name is in place, and a notice before it is switched on.
std::atomic<bool> slotTaken{false};
std::atomic<int> slotFolder{-1};
char slotName[NAME_MAX + 1];
std::atomic<bool> slotProtected{false};
// Room for a notice naming two paths of any length.
char slotNotice[2 * PATH_MAX + 256];
std::atomic<size_t> slotNoticeSize{0};

const int HANDLED_SIGNALS[] = {SIGTERM, SIGINT, SIGHUP};

void removeTempFileAndEnd(int signal) {
  const int folder = slotFolder.load();
  if (folder >= 0) {
    if (!slotProtected.load())
      ::unlinkat(folder, slotName, 0);
    else if (::write(STDERR_FILENO, slotNotice, slotNoticeSize.load()) < 0) {
      // Nowhere to say it; the file stays all the same.
    }
  }
  struct sigaction standard = {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  ::sigaction(signal, &standard, nullptr);
  // Blocked until this handler returns, then ends the process with the signal's own status.
  ::raise(signal);
}

}  // namespace

TempFileCleanup::TempFileCleanup(int folderFd, const std::string& name) : m_folderFd(folderFd), m_name(name) {
  if (name.size() > NAME_MAX || slotTaken.exchange(true)) return;
  std::memcpy(slotName, name.c_str(), name.size() + 1);
  slotFolder.store(folderFd);
  m_known = true;
}

TempFileCleanup::~TempFileCleanup() {
  // Removed before the handlers forget it, so that a signal in between finds nothing left.
  if (m_made && !m_kept) ::unlinkat(m_folderFd, m_name.c_str(), 0);
  if (m_known) {
    slotFolder.store(-1);
    slotProtected.store(false);
    slotTaken.store(false);
  }
}

void TempFileCleanup::protect(const std::string& notice) {
  m_kept = true;
  if (!m_known) return;
  const size_t size = std::min(notice.size(), sizeof slotNotice - 1);
  std::memcpy(slotNotice, notice.data(), size);
  slotNotice[size] = '\n';
  slotNoticeSize.store(size + 1);
  slotProtected.store(true);
}

void TempFileCleanup::unprotect() {
  m_kept = false;
  if (m_known) slotProtected.store(false);
}

void TempFileCleanup::installSignalHandlers() {
  for (const int signal : HANDLED_SIGNALS) {
    struct sigaction previous;
    if (::sigaction(signal, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN) continue;
    struct sigaction action = {};
    action.sa_handler = removeTempFileAndEnd;
    sigemptyset(&action.sa_mask);
    for (const int other : HANDLED_SIGNALS) sigaddset(&action.sa_mask, other);
    ::sigaction(signal, &action, nullptr);
  }
}

}  // namespace Vennatrope
