// Run by the FileReplacer tests: replaces a file with many bytes, set up as the programs that write
// meshes are, so that the test can end it during the write.
//   file_replacer_child unnamed|named PATH MEBIBYTES
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "FileReplacerChildBytes.h"
#include "engine/FileReplacer.h"
#include "engine/TempFileCleanup.h"

int main(int argc, char** argv) {
  using Vennatrope::FileReplacer;
  if (argc != 4) {
    std::fprintf(stderr, "usage: file_replacer_child unnamed|named PATH MEBIBYTES\n");
    return 2;
  }
  Vennatrope::TempFileCleanup::installSignalHandlers();
  const FileReplacer::NewFile newFile = std::string(argv[1]) == "named"
                                            ? FileReplacer::NewFile::NAMED
                                            : FileReplacer::NewFile::UNNAMED_WHERE_OFFERED;
  const std::vector<uint8_t> bytes = tess_test::childBytes(std::strtoul(argv[3], nullptr, 10) << 20);
  std::string reason;
  if (!FileReplacer::replace(argv[2], bytes, reason, newFile)) {
    std::fprintf(stderr, "file_replacer_child: %s\n", reason.c_str());
    return 1;
  }
  return 0;
}
