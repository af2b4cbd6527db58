// What file_replacer_child writes, so that the test can tell a complete file from a partial one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tess_test {

inline std::vector<uint8_t> childBytes(size_t size) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t((i >> 12) * 131 + i);
  return bytes;
}

}  // namespace tess_test
