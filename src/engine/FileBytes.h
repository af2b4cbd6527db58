// Whole writes and copies between open files, resumed after interruptions and short transfers.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace Vennatrope {

// Writes `size` bytes at `offset`; false with the error in `err`.
bool writeAllAt(int fd, const uint8_t* data, size_t size, off_t offset, int& err);

// Copies the first `size` bytes of `from` to the start of `to`; false with the error in `err`
// (EIO when `from` ends early).
bool copyBytes(int from, int to, off_t size, int& err);

}  // namespace Vennatrope
