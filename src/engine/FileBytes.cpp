#include "engine/FileBytes.h"

#include <unistd.h>

#include <cerrno>

namespace Vennatrope {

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

}  // namespace Vennatrope
