// Run by the FileReplacer tests: replaces a file with many bytes, set up as the programs that write
// meshes are, so that the test can end it during the write, or as another user.
//   file_replacer_child [--as UID:GID] unnamed|named|check PATH MEBIBYTES
// "check" only asks whether the file could be written. Exits 0 when done, 1 with the reason on
// standard error when not, 3 when the file was left damaged.
#include <grp.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileReplacerChildBytes.h"
#include "engine/FileReplacer.h"
#include "engine/TempFileCleanup.h"

int main(int argc, char** argv) {
  using Vennatrope::FileReplacer;
  if (argc == 6 && std::string(argv[1]) == "--as") {
    char* end = nullptr;
    const uid_t uid = uid_t(std::strtoul(argv[2], &end, 10));
    const gid_t gid = gid_t(std::strtoul(end + 1, nullptr, 10));
    if (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 || ::setresuid(uid, uid, uid) != 0) {
      std::perror("file_replacer_child: cannot become that user");
      return 2;
    }
    argc -= 2;
    argv += 2;
  }
  if (argc != 4) {
    std::fprintf(stderr, "usage: file_replacer_child [--as UID:GID] unnamed|named|check PATH MEBIBYTES\n");
    return 2;
  }
  Vennatrope::TempFileCleanup::installSignalHandlers();
  const std::string route = argv[1];
  std::string reason;
  if (route == "check") {
    if (FileReplacer::check(argv[2], reason)) return 0;
    std::fprintf(stderr, "%s\n", reason.c_str());
    return 1;
  }
  const FileReplacer::NewFile newFile =
      route == "named" ? FileReplacer::NewFile::NAMED : FileReplacer::NewFile::UNNAMED_WHERE_OFFERED;
  const std::vector<uint8_t> bytes = tess_test::childBytes(std::strtoul(argv[3], nullptr, 10) << 20);
  switch (FileReplacer::replace(argv[2], bytes, reason, newFile)) {
    case FileReplacer::Result::REPLACED:
      return 0;
    case FileReplacer::Result::UNCHANGED:
      std::fprintf(stderr, "%s\n", reason.c_str());
      return 1;
    case FileReplacer::Result::DAMAGED:
      break;
  }
  std::fprintf(stderr, "%s\n", reason.c_str());
  return 3;
}
