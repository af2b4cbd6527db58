#pragma once

#include <cstdint>
#include <fstream>
#include <string>

namespace tess_test {

// Bytes this process has read so far, or -1 where the system does not count them.
inline int64_t bytesReadSoFar() {
  std::ifstream io("/proc/self/io");
  std::string key;
  int64_t value;
  while (io >> key >> value)
    if (key == "rchar:") return value;
  return -1;
}

}  // namespace tess_test
