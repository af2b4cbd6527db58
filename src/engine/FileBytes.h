// Whole writes to open files, resumed after interruptions and short writes.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

namespace Vennatrope {

// Writes `size` bytes at `offset`; false with the error in `err`.
bool writeAllAt(int fd, const uint8_t* data, size_t size, off_t offset, int& err);

}  // namespace Vennatrope
