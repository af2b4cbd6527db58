/*
 * Writes and copies between open files by offset with pread/pwrite, so neither file's position
 * moves; each loop resumes after EINTR and after short transfers until every byte is done.
 */
#include "engine/FileBytes.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

namespace Vennatrope {

// pwrite may write fewer bytes than asked, so the pointer, the count and the offset all advance by
// what was written until nothing is left.
bool writeAllAt(int fd, const uint8_t* data, size_t size, off_t offset, int& err) {
  while (size > 0) {
    const ssize_t n = ::pwrite(fd, data, size, offset);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      return false;
    }
    data += n;
    size -= size_t(n);
    offset += n;
  }
  return true;
}

bool copyBytes(int from, int to, off_t size, int& err) {
  constexpr size_t CHUNK = size_t(1) << 20;
  // The buffer holds at most 1 MiB, and less for a smaller file; with `size` 0 it is empty and the
  // loop does not run.
  std::vector<uint8_t> buffer(size_t(std::min<off_t>(size, off_t(CHUNK))));
  for (off_t at = 0; at < size;) {
    const ssize_t n =
        ::pread(from, buffer.data(), size_t(std::min<off_t>(size - at, off_t(buffer.size()))), at);
    if (n < 0 && errno == EINTR) continue;
    // A read of 0 bytes before `size` is reached means `from` ended early, reported as EIO.
    if (n <= 0) {
      err = n < 0 ? errno : EIO;
      return false;
    }
    // Written at the same offset it was read from, so the bytes keep their positions in `to`.
    if (!writeAllAt(to, buffer.data(), size_t(n), at, err)) return false;
    at += n;
  }
  return true;
}

}  // namespace Vennatrope
