#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/FileReplacer.h"

namespace {

using Vennatrope::FileReplacer;
namespace fs = std::filesystem;

std::vector<uint8_t> bytesOf(const std::string& text) {
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<std::string> namesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

mode_t modeOf(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

TEST(FileReplacer, ReplacesContentsAndKeepsThePermissionBits) {
  tess_test::TempDir dir("replace");
  const std::string path = dir.file("mesh.nif");
  tess_test::writeFile(path, "old contents, longer than the new ones");
  ::chmod(path.c_str(), 0640);

  std::string reason;
  ASSERT_TRUE(FileReplacer::replace(path, bytesOf("new"), reason)) << reason;
  EXPECT_EQ(tess_test::readFile(path), "new");
  EXPECT_EQ(modeOf(path), mode_t(0640));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mesh.nif"});

  // A file that is not there yet is made.
  const std::string fresh = dir.file("fresh.nif");
  ASSERT_TRUE(FileReplacer::replace(fresh, bytesOf("made"), reason)) << reason;
  EXPECT_EQ(tess_test::readFile(fresh), "made");

  // A link keeps pointing at the file, which gets the new contents.
  const std::string link = dir.file("link.nif");
  fs::create_symlink(path, link);
  ASSERT_TRUE(FileReplacer::replace(link, bytesOf("through the link"), reason)) << reason;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(tess_test::readFile(path), "through the link");

  // A name as long as the file system allows: the new file's name must fit as well.
  const std::string longName = std::string(251, 'n') + ".nif";
  const std::string longPath = dir.file(longName);
  tess_test::writeFile(longPath, "old");
  ASSERT_TRUE(FileReplacer::replace(longPath, bytesOf("long name"), reason)) << reason;
  EXPECT_EQ(tess_test::readFile(longPath), "long name");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fresh.nif", "link.nif", "mesh.nif", longName}));
}

TEST(FileReplacer, RefusalsLeaveEverythingAsItWas) {
  tess_test::TempDir dir("replace");
  const std::string readOnly = dir.file("readonly.nif");
  tess_test::writeFile(readOnly, "protected");
  ::chmod(readOnly.c_str(), 0444);
  const std::string folder = dir.file("folder.nif");
  fs::create_directory(folder);

  struct Case {
    const char* name;
    std::string path;
    const char* reasonPart;
  };
  const Case cases[] = {
      {"read-only file", readOnly, "read-only"},
      {"directory", folder, "not a regular file"},
      {"missing folder", dir.file("nowhere/mesh.nif"), "nowhere"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string reason;
    EXPECT_FALSE(FileReplacer::replace(c.path, bytesOf("new"), reason));
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
  }
  EXPECT_EQ(tess_test::readFile(readOnly), "protected");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder.nif", "readonly.nif"}));
}

TEST(FileReplacer, AWriteThatFailsHalfwayLeavesTheOldFile) {
  tess_test::TempDir dir("replace");
  const std::string path = dir.file("mesh.nif");
  const std::string old(5000, 'o');
  tess_test::writeFile(path, old);

  // A file size limit makes the write stop after 4096 bytes.
  struct rlimit saved;
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  std::string reason;
  const bool replaced = FileReplacer::replace(path, std::vector<uint8_t>(10000, 'n'), reason);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(replaced);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(tess_test::readFile(path), old);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mesh.nif"});
}

}  // namespace
