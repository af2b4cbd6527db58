#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include "FileReplacerChildBytes.h"
#include "TempDir.h"
#include "engine/FileDescriptor.h"
#include "engine/FileReplacer.h"
#include "engine/TempFileCleanup.h"

extern char** environ;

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

// Every behaviour holds for both ways of making the new file: on this machine's file systems the
// named one is otherwise only the fallback.
class FileReplacerRoutes : public testing::TestWithParam<FileReplacer::NewFile> {};

INSTANTIATE_TEST_SUITE_P(NewFile, FileReplacerRoutes,
                         testing::Values(FileReplacer::NewFile::UNNAMED_WHERE_OFFERED,
                                         FileReplacer::NewFile::NAMED),
                         [](const testing::TestParamInfo<FileReplacer::NewFile>& info) {
                           return info.param == FileReplacer::NewFile::NAMED ? "Named"
                                                                             : "UnnamedWhereOffered";
                         });

TEST_P(FileReplacerRoutes, ReplacesContentsAndKeepsThePermissionBits) {
  tess_test::TempDir dir("replace");
  const std::string path = dir.file("mesh.nif");
  tess_test::writeFile(path, "old contents, longer than the new ones");
  ::chmod(path.c_str(), 0640);

  std::string reason;
  ASSERT_TRUE(FileReplacer::replace(path, bytesOf("new"), reason, GetParam())) << reason;
  EXPECT_EQ(tess_test::readFile(path), "new");
  EXPECT_EQ(modeOf(path), mode_t(0640));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mesh.nif"});

  // A file that is not there yet is made.
  const std::string fresh = dir.file("fresh.nif");
  ASSERT_TRUE(FileReplacer::replace(fresh, bytesOf("made"), reason, GetParam())) << reason;
  EXPECT_EQ(tess_test::readFile(fresh), "made");

  // A link keeps pointing at the file, which gets the new contents.
  const std::string link = dir.file("link.nif");
  fs::create_symlink(path, link);
  ASSERT_TRUE(FileReplacer::replace(link, bytesOf("through the link"), reason, GetParam())) << reason;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(tess_test::readFile(path), "through the link");

  // A name as long as the file system allows: the new file's name must fit as well.
  const std::string longName = std::string(251, 'n') + ".nif";
  const std::string longPath = dir.file(longName);
  tess_test::writeFile(longPath, "old");
  ASSERT_TRUE(FileReplacer::replace(longPath, bytesOf("long name"), reason, GetParam())) << reason;
  EXPECT_EQ(tess_test::readFile(longPath), "long name");
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"fresh.nif", "link.nif", "mesh.nif", longName}));
}

TEST_P(FileReplacerRoutes, RefusalsLeaveEverythingAsItWas) {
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
    EXPECT_FALSE(FileReplacer::replace(c.path, bytesOf("new"), reason, GetParam()));
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
  }
  EXPECT_EQ(tess_test::readFile(readOnly), "protected");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder.nif", "readonly.nif"}));
}

TEST_P(FileReplacerRoutes, AWriteThatFailsHalfwayLeavesTheOldFile) {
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
  const bool replaced = FileReplacer::replace(path, std::vector<uint8_t>(10000, 'n'), reason, GetParam());
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);

  EXPECT_FALSE(replaced);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(tess_test::readFile(path), old);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mesh.nif"});
}

// A name made known to the signal handlers before the file had it may turn out to be taken.
TEST(TempFileCleanup, RemovesOnlyAFileItMadeAndDidNotKeep) {
  tess_test::TempDir dir("cleanup");
  const Vennatrope::FileDescriptor folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  struct Case {
    const char* name;
    bool made, kept;
    bool stays;
  };
  const Case cases[] = {
      {"taken", false, false, true}, {"made", true, false, false}, {"kept", true, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tess_test::writeFile(dir.file(c.name), "bytes");
    {
      Vennatrope::TempFileCleanup cleanup(folder.get(), c.name);
      if (c.made) cleanup.made();
      if (c.kept) cleanup.keep();
    }
    EXPECT_EQ(fs::exists(dir.file(c.name)), c.stays);
  }
}

pid_t spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  return ::posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) == 0 ? pid : -1;
}

// A regular file in `folder` that the process `pid` has open with some but fewer than `complete`
// bytes: its path as the system shows it (an unnamed file as "#NUMBER (deleted)"), or "".
std::string partlyWrittenFile(pid_t pid, const fs::path& folder, uintmax_t complete) {
  std::error_code listing;
  for (fs::directory_iterator it("/proc/" + std::to_string(pid) + "/fd", listing), end; !listing && it != end;
       it.increment(listing)) {
    std::error_code gone;  // closed since it was listed
    const fs::path target = fs::read_symlink(it->path(), gone);
    struct stat st;
    if (gone || target.parent_path() != folder || ::stat(it->path().c_str(), &st) != 0 ||
        !S_ISREG(st.st_mode))
      continue;
    if (st.st_size > 0 && uintmax_t(st.st_size) < complete) return target.string();
  }
  return "";
}

// Starts file_replacer_child on `path` with a new file made as `newFile` says, sends it `signal`
// once the new file is partly written and waits for its end. Returns the new file's path as the
// system showed it then ("" when the child was done first) and the child's status.
std::string signalDuringTheWrite(const char* newFile, const fs::path& folder, const std::string& path,
                                 size_t complete, int signal, int& status) {
  const pid_t pid = spawn({FILE_REPLACER_CHILD, newFile, path, std::to_string(complete >> 20)});
  EXPECT_GT(pid, 0);
  if (pid <= 0) return "";
  std::string seen;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    seen = partlyWrittenFile(pid, folder, complete);
    if (seen.empty()) continue;
    ::kill(pid, signal);
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    break;
  }
  return seen;
}

constexpr size_t CHILD_BYTES = size_t(32) << 20;

// A program that writes meshes is ended while it writes the new file: the folder then holds the
// destination alone, with its old bytes or the complete new ones.
TEST(FileReplacer, AProgramEndedDuringTheWriteLeavesOnlyTheDestination) {
  const std::vector<uint8_t> complete = tess_test::childBytes(CHILD_BYTES);
  const std::string old = "the old mesh";
  struct Case {
    const char* newFile;
    int signal;
  };
  // Nothing removes a named file after SIGKILL: where unnamed files are offered, it is not used.
  const Case cases[] = {
      {"unnamed", SIGKILL}, {"unnamed", SIGTERM}, {"named", SIGTERM}, {"named", SIGINT}, {"named", SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.newFile << " file, " << strsignal(c.signal));
    tess_test::TempDir dir("killed");
    const fs::path folder = fs::canonical(dir.path());
    const std::string path = (folder / "mesh.nif").string();
    std::string seen;
    for (int attempt = 0; attempt < 10 && seen.empty(); ++attempt) {
      tess_test::writeFile(path, old);
      int status = 0;
      seen = signalDuringTheWrite(c.newFile, folder, path, complete.size(), c.signal, status);
      if (WIFEXITED(status)) {
        // Done before the signal came: tried again.
        EXPECT_EQ(WEXITSTATUS(status), 0);
        seen.clear();
      } else {
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      }
      EXPECT_EQ(namesIn(folder), std::vector<std::string>{"mesh.nif"});
      const std::string now = tess_test::readFile(path);
      EXPECT_TRUE(now == old || std::equal(now.begin(), now.end(), complete.begin(), complete.end()))
          << now.size() << " bytes";
    }
    ASSERT_FALSE(seen.empty()) << "the child was never found in the middle of its write";
    // While it is written, only the named file has a name.
    EXPECT_EQ(seen.find(" (deleted)") != std::string::npos, std::string(c.newFile) == "unnamed") << seen;
  }
}

// As under nohup: a hangup that the program was started ignoring does not stop the write.
TEST(FileReplacer, AHangupIgnoredFromTheStartLetsTheWriteFinish) {
  tess_test::TempDir dir("hangup");
  const fs::path folder = fs::canonical(dir.path());
  const std::string path = (folder / "mesh.nif").string();
  struct sigaction ignore = {}, previous;
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGHUP, &ignore, &previous), 0);  // inherited by the child
  std::string seen;
  int status = 0;
  for (int attempt = 0; attempt < 10 && seen.empty(); ++attempt)
    seen = signalDuringTheWrite("named", folder, path, CHILD_BYTES, SIGHUP, status);
  ::sigaction(SIGHUP, &previous, nullptr);
  ASSERT_FALSE(seen.empty()) << "the child was never found in the middle of its write";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_EQ(namesIn(folder), std::vector<std::string>{"mesh.nif"});
  const std::vector<uint8_t> complete = tess_test::childBytes(CHILD_BYTES);
  EXPECT_TRUE(tess_test::readFile(path) == std::string(complete.begin(), complete.end()));
}

}  // namespace
