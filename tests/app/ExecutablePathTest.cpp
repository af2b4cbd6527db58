/*
 * Checks that executablePath returns an absolute path that ends in this test binary's name,
 * tess_app_tests, and that stat can read the file it names.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "app/ExecutablePath.h"

namespace Vennatrope {
namespace {

TEST(ExecutablePath, IsTheRunningTestBinary) {
  const std::string path = executablePath();
  ASSERT_FALSE(path.empty());
  EXPECT_EQ(path.front(), '/');
  EXPECT_EQ(path.substr(path.rfind('/') + 1), "tess_app_tests");
  struct stat st;
  EXPECT_EQ(::stat(path.c_str(), &st), 0);
}

}  // namespace
}  // namespace Vennatrope
