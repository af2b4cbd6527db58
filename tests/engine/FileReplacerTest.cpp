#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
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

struct stat statOf(const std::string& path) {
  struct stat st = {};
  EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
  return st;
}

bool replaced(const std::string& path, const std::vector<uint8_t>& bytes, std::string& reason,
              FileReplacer::NewFile newFile) {
  return FileReplacer::replace(path, bytes, reason, newFile) == FileReplacer::Result::REPLACED;
}

// Every extended attribute of the file at `path` by name, ACLs among them.
std::map<std::string, std::string> attributesOf(const std::string& path) {
  std::map<std::string, std::string> attributes;
  char names[4096];
  const ssize_t size = ::listxattr(path.c_str(), names, sizeof names);
  for (ssize_t at = 0; at < size; at += ssize_t(std::strlen(names + at)) + 1) {
    char value[4096];
    const ssize_t length = ::getxattr(path.c_str(), names + at, value, sizeof value);
    attributes[names + at] = length >= 0 ? std::string(value, size_t(length)) : "unreadable";
  }
  return attributes;
}

// An access ACL as the kernel stores it: the owner and `user` may read and write, the group and
// everyone else may read.
std::string aclGranting(uint32_t user) {
  std::string acl;
  const auto put = [&](uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) acl.push_back(char((value >> (8 * i)) & 0xFF));
  };
  put(2, 4);  // version
  const struct {
    uint16_t tag, perm;
    uint32_t id;
  } entries[] = {{0x01, 6, ~0u}, {0x02, 6, user}, {0x04, 4, ~0u}, {0x10, 6, ~0u}, {0x20, 4, ~0u}};
  for (const auto& e : entries) {
    put(e.tag, 2);
    put(e.perm, 2);
    put(e.id, 4);
  }
  return acl;
}

// Sets an extended attribute; the error when the file system or this user cannot.
int setAttribute(const std::string& path, const std::string& name, const std::string& value) {
  return ::setxattr(path.c_str(), name.c_str(), value.data(), value.size(), 0) == 0 ? 0 : errno;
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
  ASSERT_TRUE(replaced(path, bytesOf("new"), reason, GetParam())) << reason;
  EXPECT_EQ(tess_test::readFile(path), "new");
  EXPECT_EQ(modeOf(path), mode_t(0640));
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mesh.nif"});

  // A file that is not there yet is made.
  const std::string fresh = dir.file("fresh.nif");
  ASSERT_TRUE(replaced(fresh, bytesOf("made"), reason, GetParam())) << reason;
  EXPECT_EQ(tess_test::readFile(fresh), "made");

  // A link keeps pointing at the file, which gets the new contents.
  const std::string link = dir.file("link.nif");
  fs::create_symlink(path, link);
  ASSERT_TRUE(replaced(link, bytesOf("through the link"), reason, GetParam())) << reason;
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(tess_test::readFile(path), "through the link");

  // A name as long as the file system allows: the new file's name must fit as well.
  const std::string longName = std::string(251, 'n') + ".nif";
  const std::string longPath = dir.file(longName);
  tess_test::writeFile(longPath, "old");
  ASSERT_TRUE(replaced(longPath, bytesOf("long name"), reason, GetParam())) << reason;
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
    EXPECT_EQ(FileReplacer::replace(c.path, bytesOf("new"), reason, GetParam()),
              FileReplacer::Result::UNCHANGED);
    EXPECT_NE(reason.find(c.reasonPart), std::string::npos) << reason;
    std::string checked;
    EXPECT_FALSE(FileReplacer::check(c.path, checked));
    EXPECT_EQ(checked, reason);
  }
  EXPECT_EQ(tess_test::readFile(readOnly), "protected");
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"folder.nif", "readonly.nif"}));
}

// Replaces `path` with `size` bytes while a file size limit stops every write after 4096 bytes.
FileReplacer::Result replaceBeyondTheSizeLimit(const std::string& path, size_t size, std::string& reason,
                                               FileReplacer::NewFile newFile) {
  struct rlimit saved;
  EXPECT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct rlimit small = saved;
  small.rlim_cur = 4096;
  void (*previous)(int) = std::signal(SIGXFSZ, SIG_IGN);
  EXPECT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const FileReplacer::Result result =
      FileReplacer::replace(path, std::vector<uint8_t>(size, 'n'), reason, newFile);
  ::setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previous);
  return result;
}

TEST_P(FileReplacerRoutes, AWriteThatFailsHalfwayLeavesTheOldFile) {
  tess_test::TempDir dir("replace");
  const std::string path = dir.file("mesh.nif");
  const std::string old(5000, 'o');
  tess_test::writeFile(path, old);

  std::string reason;
  EXPECT_EQ(replaceBeyondTheSizeLimit(path, 10000, reason, GetParam()), FileReplacer::Result::UNCHANGED);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(tess_test::readFile(path), old);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mesh.nif"});
}

// Renaming a new file over one of two names would leave the other with the old bytes.
TEST_P(FileReplacerRoutes, AFileWithAnotherHardLinkIsWrittenInPlace) {
  tess_test::TempDir dir("replace");
  const std::string path = dir.file("mesh.nif");
  const std::string other = dir.file("other.nif");
  tess_test::writeFile(path, "old contents, longer than the new ones");
  ::chmod(path.c_str(), 0640);
  fs::create_hard_link(path, other);
  const ino_t inode = statOf(path).st_ino;

  std::string reason;
  for (const std::string text : {"new", "newer contents, longer than the old ones were"}) {
    ASSERT_TRUE(replaced(path, bytesOf(text), reason, GetParam())) << reason;
    EXPECT_EQ(tess_test::readFile(path), text);
    EXPECT_EQ(tess_test::readFile(other), text);
  }
  EXPECT_EQ(statOf(path).st_ino, inode);
  EXPECT_EQ(statOf(path).st_nlink, nlink_t(2));
  EXPECT_EQ(modeOf(path), mode_t(0640));
  // The copy of the old bytes went with the success.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"mesh.nif", "other.nif"}));

  // The new bytes stop halfway: the old ones are written back from the copy.
  const std::string old(3000, 'o');
  tess_test::writeFile(path, old);
  EXPECT_EQ(replaceBeyondTheSizeLimit(path, 10000, reason, GetParam()), FileReplacer::Result::UNCHANGED);
  EXPECT_FALSE(reason.empty());
  EXPECT_EQ(tess_test::readFile(other), old);
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"mesh.nif", "other.nif"}));
}

TEST_P(FileReplacerRoutes, ExtendedAttributesAndAclsStayWithTheFile) {
  tess_test::TempDir dir("replace");
  const std::string path = dir.file("mesh.nif");
  tess_test::writeFile(path, "old");
  if (const int err = setAttribute(path, "user.tessovarin.note", "kept"))
    GTEST_SKIP() << "no user extended attributes on " << dir.path() << ": " << std::strerror(err);
  // Another user may write the file.
  if (const int err = setAttribute(path, "system.posix_acl_access", aclGranting(12345)))
    GTEST_SKIP() << "no ACLs on " << dir.path() << ": " << std::strerror(err);
  const std::map<std::string, std::string> attributes = attributesOf(path);
  ASSERT_EQ(attributes.size(), 2u);
  const mode_t mode = modeOf(path);

  std::string reason;
  ASSERT_TRUE(replaced(path, bytesOf("new"), reason, GetParam())) << reason;
  EXPECT_EQ(tess_test::readFile(path), "new");
  EXPECT_EQ(attributesOf(path), attributes);
  EXPECT_EQ(modeOf(path), mode);
  EXPECT_EQ(namesIn(dir.path()), std::vector<std::string>{"mesh.nif"});

  // An ACL that a new file inherits from its folder is not one the old file had.
  const fs::path inheriting = dir.path() / "inheriting";
  fs::create_directory(inheriting);
  const std::string plain = (inheriting / "plain.nif").string();
  tess_test::writeFile(plain, "old");
  const mode_t plainMode = modeOf(plain);
  ASSERT_EQ(setAttribute(inheriting.string(), "system.posix_acl_default", aclGranting(12345)), 0);
  ASSERT_TRUE(replaced(plain, bytesOf("new"), reason, GetParam())) << reason;
  EXPECT_EQ(tess_test::readFile(plain), "new");
  EXPECT_EQ(attributesOf(plain), (std::map<std::string, std::string>{}));
  EXPECT_EQ(modeOf(plain), plainMode);
}

// A name made known to the signal handlers before the file had it may turn out to be taken.
TEST(TempFileCleanup, RemovesOnlyAFileItMadeAndDidNotKeep) {
  tess_test::TempDir dir("cleanup");
  const Vennatrope::FileDescriptor folder(::open(dir.path().c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  ASSERT_TRUE(folder.valid());
  struct Case {
    const char* name;
    bool made, kept, isProtected, unprotected;
    bool stays;
  };
  const Case cases[] = {
      {"taken", false, false, false, false, true},     {"made", true, false, false, false, false},
      {"kept", true, true, false, false, true},        {"protected", true, false, true, false, true},
      {"unprotected", true, false, true, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    tess_test::writeFile(dir.file(c.name), "bytes");
    {
      Vennatrope::TempFileCleanup cleanup(folder.get(), c.name);
      if (c.made) cleanup.made();
      if (c.kept) cleanup.keep();
      if (c.isProtected) cleanup.protect("kept");
      if (c.unprotected) cleanup.unprotect();
    }
    EXPECT_EQ(fs::exists(dir.file(c.name)), c.stays);
  }
}

// Runs file_replacer_child with `args`, its standard error into `errFile` and, when given, TMPDIR set
// to `tmpdir`.
pid_t spawn(const std::vector<std::string>& args, const std::string& errFile = "",
            const std::string& tmpdir = "") {
  std::vector<char*> argv;
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (tmpdir.empty() || std::strncmp(*e, "TMPDIR=", 7) != 0) env.push_back(*e);
  if (!tmpdir.empty()) env.push_back("TMPDIR=" + tmpdir);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  if (!errFile.empty())
    ::posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                       0644);
  pid_t pid = -1;
  const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  ::posix_spawn_file_actions_destroy(&actions);
  return failed == 0 ? pid : -1;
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

// The name of a copy of old bytes in `folder`, or "".
std::string keptCopyIn(const fs::path& folder) {
  for (const std::string& name : namesIn(folder))
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".old") == 0) return name;
  return "";
}

// A program ended while it writes a file in place: the file is whole, or a copy beside it holds the
// whole old bytes, and a handled signal names that copy.
TEST(FileReplacer, AProgramEndedWhileWritingInPlaceLeavesTheOldBytesWhole) {
  constexpr size_t NEW_BYTES = size_t(16) << 20;
  const std::vector<uint8_t> bytes = tess_test::childBytes(NEW_BYTES);
  const std::string complete(bytes.begin(), bytes.end());
  const std::string old(size_t(4) << 20, 'o');
  struct Case {
    const char* newFile;
    int signal;
  };
  const Case cases[] = {{"unnamed", SIGKILL}, {"unnamed", SIGTERM}, {"named", SIGTERM}};
  enum Stage { COPYING, WRITING };
  for (const Case& c : cases) {
    for (const Stage stage : {COPYING, WRITING}) {
      SCOPED_TRACE(testing::Message()
                   << c.newFile << " copy, " << strsignal(c.signal)
                   << (stage == COPYING ? " while the copy is made" : " while the file is written"));
      tess_test::TempDir dir("inplacekilled");
      const fs::path top = fs::canonical(dir.path());
      const fs::path folder = top / "meshes";
      fs::create_directory(folder);
      const std::string path = (folder / "mesh.nif").string();
      const std::string other = (top / "other.nif").string();
      const std::string errFile = (top / "stderr").string();
      tess_test::writeFile(path, old);
      // A second name elsewhere: the file is written in place.
      fs::create_hard_link(path, other);
      bool seen = false;
      for (int attempt = 0; attempt < 10 && !seen; ++attempt) {
        tess_test::writeFile(path, old);
        const pid_t pid =
            spawn({FILE_REPLACER_CHILD, c.newFile, path, std::to_string(NEW_BYTES >> 20)}, errFile);
        ASSERT_GT(pid, 0);
        int status = 0;
        bool signalled = false;
        while (::waitpid(pid, &status, WNOHANG) == 0) {
          const bool copied = !keptCopyIn(folder).empty();
          // The new bytes are longer than the old ones: a longer file is being written.
          std::error_code gone;
          const bool writing = copied && fs::file_size(path, gone) > old.size();
          if (stage == COPYING ? copied || partlyWrittenFile(pid, folder, old.size()).empty() : !writing)
            continue;
          ::kill(pid, c.signal);
          EXPECT_EQ(::waitpid(pid, &status, 0), pid);
          signalled = true;
          break;
        }
        if (WIFEXITED(status)) {
          EXPECT_EQ(WEXITSTATUS(status), 0);  // done before the signal came
        } else {
          EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
        }
        const std::string now = tess_test::readFile(path);
        const std::string copy = keptCopyIn(folder);
        const std::string said = tess_test::readFile(errFile);
        if (copy.empty()) {
          EXPECT_EQ(namesIn(folder), std::vector<std::string>{"mesh.nif"});
          EXPECT_TRUE(now == old || now == complete) << now.size() << " bytes";
          EXPECT_EQ(said, "");
          seen = seen || (signalled && stage == COPYING && now == old);
        } else {
          std::vector<std::string> names = {"mesh.nif", copy};
          std::sort(names.begin(), names.end());
          EXPECT_EQ(namesIn(folder), names);
          EXPECT_TRUE(tess_test::readFile((folder / copy).string()) == old);
          if (c.signal != SIGKILL) {
            EXPECT_EQ(said, "Ended while '" + path +
                                "' was written in place: its old contents are kept in '" +
                                (folder / copy).string() + "'.\n");
          }
          fs::remove(folder / copy);
          seen = seen || stage == WRITING;
        }
      }
      EXPECT_TRUE(seen) << "the child was never found at that stage";
      EXPECT_EQ(statOf(path).st_ino, statOf(other).st_ino);
    }
  }
}

// The user who converts in the tests below, and another one.
constexpr uid_t NOBODY = 65534;
constexpr uid_t SOMEONE = 12345;

struct ChildRun {
  int status = -1;
  std::string said;  // on standard error
};

// Runs file_replacer_child as NOBODY with TMPDIR set to `tmpdir`: `route` is "check", "unnamed" or
// "named"; a replacement writes 1 MiB of childBytes.
ChildRun runAsNobody(const std::string& route, const std::string& path, const fs::path& tmpdir,
                     const fs::path& errFile) {
  ChildRun run;
  const std::string as = std::to_string(NOBODY) + ":" + std::to_string(NOBODY);
  const pid_t pid =
      spawn({FILE_REPLACER_CHILD, "--as", as, route, path, "1"}, errFile.string(), tmpdir.string());
  EXPECT_GT(pid, 0);
  if (pid > 0) {
    EXPECT_EQ(::waitpid(pid, &run.status, 0), pid);
  }
  run.said = tess_test::readFile(errFile.string());
  return run;
}

bool exitedWith(int status, int code) {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

// A folder of `mode` owned by root beside a temporary folder anyone may write, in a fresh folder.
struct Folders {
  explicit Folders(mode_t mode) {
    fs::create_directory(meshes);
    ::chmod(meshes.c_str(), mode);
    fs::create_directory(tmp);
    ::chmod(tmp.c_str(), 0777);
  }
  tess_test::TempDir dir{"otheruser"};
  fs::path meshes = dir.path() / "meshes";
  fs::path tmp = dir.path() / "tmp";
  fs::path errFile = dir.path() / "stderr";
};

TEST(FileReplacer, WhatRenamingWouldLoseIsKeptByWritingInPlace) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users and to become one";
  const std::vector<uint8_t> bytes = tess_test::childBytes(size_t(1) << 20);
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t owner;
    gid_t group;
    mode_t mode;
    const char* attribute;  // one set as root, or null
  };
  const Case cases[] = {
      {"another user's file", 0777, SOMEONE, SOMEONE, 0666, nullptr},
      {"another user's file in a sticky folder", 01777, SOMEONE, SOMEONE, 0666, nullptr},
      {"a group the user is not in", 0777, NOBODY, SOMEONE, 0664, nullptr},
      {"a folder the user may not write", 0755, NOBODY, NOBODY, 0644, nullptr},
      {"an attribute the user may not set", 0777, NOBODY, NOBODY, 0644, "security.tessovarin"},
  };
  for (const char* route : {"unnamed", "named"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << route << " files");
      Folders folders(c.folderMode);
      const std::string path = (folders.meshes / "mesh.nif").string();
      tess_test::writeFile(path, "the old mesh");
      ASSERT_EQ(::chown(path.c_str(), c.owner, c.group), 0);
      ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      if (c.attribute) {
        ASSERT_EQ(setAttribute(path, c.attribute, "label"), 0) << c.attribute;
      }
      const struct stat before = statOf(path);
      const std::map<std::string, std::string> attributes = attributesOf(path);

      const ChildRun run = runAsNobody(route, path, folders.tmp, folders.errFile);
      EXPECT_TRUE(exitedWith(run.status, 0)) << run.status << ": " << run.said;
      EXPECT_TRUE(tess_test::readFile(path) == std::string(bytes.begin(), bytes.end()));
      const struct stat after = statOf(path);
      EXPECT_EQ(after.st_ino, before.st_ino);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(attributesOf(path), attributes);
      EXPECT_EQ(namesIn(folders.meshes), std::vector<std::string>{"mesh.nif"});
      EXPECT_EQ(namesIn(folders.tmp), std::vector<std::string>{});
    }
  }
}

// Refused before anything is written, by the check and by the replacement alike, with what to change.
TEST(FileReplacer, AFileThatCannotBeWrittenIsRefusedWithWhatToChange) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root, to give files to other users and to become one";
  struct Case {
    const char* name;
    mode_t folderMode;
    uid_t owner;
    mode_t mode;  // 0: no file
    mode_t tmpMode;
    std::string reason;  // <folder> and <tmp> stand for the two folders
  };
  const std::string inPlace =
      "it is written in place, as its folder <folder> is not writable, and that needs a copy of its old "
      "bytes "
      "first, but ";
  const Case cases[] = {
      {"no folder may take the copy", 0755, NOBODY, 0644, 0755,
       inPlace +
           "the temporary folder <tmp> cannot take it (Permission denied); make the folder <folder> or <tmp> "
           "writable, or set TMPDIR to a writable folder"},
      {"no copy can be read", 0755, NOBODY, 0200, 0777,
       inPlace + "the file cannot be read (Permission denied); make it readable"},
      {"a new file in a folder the user may not write", 0755, NOBODY, 0, 0777,
       "cannot create a file in <folder>: Permission denied; make the folder writable"},
      {"another user's file the user may not write", 0777, SOMEONE, 0644, 0777,
       "Permission denied: this user may not write to the file; give it write permission for this user"},
  };
  for (const Case& c : cases) {
    for (const char* route : {"check", "unnamed", "named"}) {
      SCOPED_TRACE(testing::Message() << c.name << ", " << route);
      Folders folders(c.folderMode);
      ::chmod(folders.tmp.c_str(), c.tmpMode);
      const std::string path = (folders.meshes / "mesh.nif").string();
      if (c.mode != 0) {
        tess_test::writeFile(path, "the old mesh");
        ASSERT_EQ(::chown(path.c_str(), c.owner, c.owner), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
      }
      const std::vector<std::string> names = namesIn(folders.meshes);

      const ChildRun run = runAsNobody(route, path, folders.tmp, folders.errFile);
      EXPECT_TRUE(exitedWith(run.status, 1)) << run.status;
      std::string reason = c.reason;
      for (const auto& [word, folder] :
           {std::pair{"<folder>", folders.meshes}, std::pair{"<tmp>", folders.tmp}})
        for (size_t at; (at = reason.find(word)) != std::string::npos;)
          reason.replace(at, std::strlen(word), folder.string());
      EXPECT_EQ(run.said, reason + "\n");
      EXPECT_EQ(namesIn(folders.meshes), names);
      if (c.mode != 0) {
        EXPECT_EQ(tess_test::readFile(path), "the old mesh");
      }
      EXPECT_EQ(namesIn(folders.tmp), std::vector<std::string>{});
    }
  }
}

}  // namespace
