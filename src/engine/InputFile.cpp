/*
 * Opens a conversion's input only when it is a regular file, checking both the path and the opened
 * descriptor, and clears non-blocking mode once that check has passed. The file is then read
 * either in bulk with readUpTo or as a streambuf whose underflow refills a 64 KiB block on each
 * read. Both ways read from the one descriptor held in the Buffer, so they share a file position.
 * Failure messages say what a path is instead, and for a link they name its target.
 */
#include "engine/InputFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace Vennatrope {

namespace {

std::string kindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a directory";
  if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "of an unknown kind";
}

bool isLink(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

// Why `path` cannot be read, from the error of stat or open.
std::string openFailure(const std::string& path, int err) {
  // ENOENT for a path that is itself a link means the link dangles; read_symlink gives the target
  // text as stored, which may be relative.
  if (err == ENOENT && isLink(path)) {
    std::error_code ec;
    const std::filesystem::path target = std::filesystem::read_symlink(path, ec);
    if (!ec) return "the link's target '" + target.string() + "' does not exist";
  }
  return std::strerror(err);
}

std::string notRegular(const std::string& path, mode_t mode) {
  if (isLink(path)) {
    std::error_code ec;
    // canonical resolves the whole chain of links, so the message names the final file that is not
    // regular.
    const std::filesystem::path target = std::filesystem::canonical(path, ec);
    if (!ec) return "the link's target '" + target.string() + "' is " + kindOf(mode) + ", not a regular file";
  }
  return "it is " + kindOf(mode) + ", not a regular file";
}

}  // namespace

bool InputFile::open(const std::string& path, std::string& reason) {
  // Checked before opening, so that no device is opened at all; checked again on what was opened,
  // in case the path changed in between. The non-blocking open returns immediately for a FIFO.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) {
    reason = openFailure(path, errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    reason = notRegular(path, st.st_mode);
    return false;
  }
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!file.valid()) {
    reason = openFailure(path, errno);
    return false;
  }
  if (::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = notRegular(path, st.st_mode);
    return false;
  }
  ::fcntl(file.get(), F_SETFL, ::fcntl(file.get(), F_GETFL) & ~O_NONBLOCK);
  m_buffer.fd = std::move(file);
  m_size = uint64_t(st.st_size);
  return true;
}

bool InputFile::readUpTo(std::vector<uint8_t>& bytes, uint64_t length, std::string& reason) {
  size_t got = bytes.size();
  // The vector never shrinks, so a later call with a larger length continues the earlier read.
  // Example: with 100 bytes held, a length of 4096 and a size of 1000, it grows to 1000 and 900
  // more bytes are read.
  bytes.resize(std::max(got, size_t(std::min(length, m_size))));
  while (got < bytes.size()) {
    const ssize_t n = ::read(m_buffer.fd.get(), bytes.data() + got, bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      reason = std::strerror(errno);
      // A failed read leaves `bytes` empty rather than partly filled.
      bytes.clear();
      return false;
    }
    if (n == 0) break;
    got += size_t(n);
  }
  // A file that ended early leaves `bytes` shorter than requested, holding what was read.
  bytes.resize(got);
  return true;
}

InputFile::Buffer::int_type InputFile::Buffer::underflow() {
  if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
  // Once an error is recorded, the stream stays at its end instead of trying again.
  if (!fd.valid() || !error.empty()) return traits_type::eof();
  for (;;) {
    const ssize_t n = ::read(fd.get(), m_block.data(), m_block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) error = std::strerror(errno);
    if (n <= 0) return traits_type::eof();
    // The n bytes just read become the get area for the stream to consume.
    setg(m_block.data(), m_block.data(), m_block.data() + n);
    return traits_type::to_int_type(*gptr());
  }
}

}  // namespace Vennatrope
