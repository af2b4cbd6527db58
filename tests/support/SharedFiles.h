// Access to the shared sample folder beside the checkout; tests skip when it is absent.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace tess_test {

// Root of the shared folder: $TESS_SHARED_DIR if set, else the path fixed at configure time.
inline std::string sharedDir() {
  const char* env = std::getenv("TESS_SHARED_DIR");
  return env && *env ? std::string(env) : std::string(TESS_SHARED_DIR);
}

inline bool pathExists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

// Full path of a file or folder below the shared folder.
inline std::string sharedPath(const std::string& rel) { return sharedDir() + "/" + rel; }

}  // namespace tess_test

// Skips the current test when the shared file or folder `rel` is missing.
#define TESS_REQUIRE_SHARED(rel)                                                         \
  do {                                                                                   \
    if (!tess_test::pathExists(tess_test::sharedPath(rel)))                              \
      GTEST_SKIP() << "shared file " << tess_test::sharedPath(rel) << " is not present"; \
  } while (0)
