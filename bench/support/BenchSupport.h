// What the whole-conversion benchmarks share: the process's resident memory and a terrain OBJ.
#pragma once

#include <malloc.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

namespace bench_support {

// Resident kilobytes from /proc/self/status: "VmRSS" now or "VmHWM", the peak since the last reset.
inline long statusKb(const char* key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  const std::string prefix = std::string(key) + ":";
  while (std::getline(in, line))
    if (line.compare(0, prefix.size(), prefix) == 0) return std::stol(line.substr(prefix.size()));
  return -1;
}

// Returns freed heap to the system and restarts the peak ("VmHWM") at the current size.
inline void resetPeak() {
  malloc_trim(0);
  std::ofstream("/proc/self/clear_refs") << "5";
}

// n x n quads of 50 NIF units with gentle hills: 2 n^2 triangles.
inline void writeTerrain(const std::string& path, int n) {
  FILE* f = std::fopen(path.c_str(), "w");
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i)
      std::fprintf(f, "v %g %g %g\n", 50.0 * i, 50.0 * j, 60.0 * std::sin(0.05 * i) * std::cos(0.07 * j));
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      const int a = j * (n + 1) + i + 1, b = a + 1, c = a + n + 1, d = c + 1;
      std::fprintf(f, "f %d %d %d\nf %d %d %d\n", a, b, d, a, d, c);
    }
  std::fclose(f);
}

}  // namespace bench_support
