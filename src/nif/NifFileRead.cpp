// Reading a NIF from a file: only as much of it as the reader needs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "nif/NifIO.h"

namespace nif {

namespace {

// The start of a file read first: it holds the header of most meshes, and a file that is no NIF at
// all is refused from it whatever the file's size.
constexpr uint64_t FIRST_READ = 64 * 1024;

struct FileDescriptor {
  int fd;
  ~FileDescriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

NifFile ReadNifFileFrom(uint64_t fileSize, const ReadUpTo& readUpTo) {
  std::vector<uint8_t> bytes;
  uint64_t wanted = FIRST_READ;
  for (;;) {
    readUpTo(bytes, wanted);
    if (bytes.size() < std::min(wanted, fileSize)) {
      fileSize = bytes.size();  // the file ended early: it is as long as what it gave
      break;
    }
    const uint64_t extent = NifFileExtent(bytes.data(), bytes.size(), fileSize);
    if (extent <= bytes.size()) break;
    // At least doubled, so that a long header takes few reads.
    wanted = std::max<uint64_t>(extent, 2 * bytes.size());
  }
  return ReadNifFileFromMemory(bytes.data(), bytes.size(), fileSize);
}

NifFile ReadNifFile(const std::string& path) {
  const auto fail = [&](const char* what, const std::string& why) {
    return NifError(std::string(what) + " \"" + path + "\": " + why);
  };
  // Only a regular file is read: a FIFO would block and a device never end.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) throw fail("cannot open", std::strerror(errno));
  if (!S_ISREG(st.st_mode)) throw fail("cannot read", "not a regular file");
  // Non-blocking, in case the path became a FIFO since.
  const FileDescriptor file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)};
  if (file.fd < 0) throw fail("cannot open", std::strerror(errno));
  if (::fstat(file.fd, &st) != 0 || !S_ISREG(st.st_mode)) throw fail("cannot read", "not a regular file");

  bool readFailed = false;
  const auto readUpTo = [&](std::vector<uint8_t>& bytes, uint64_t length) {
    size_t got = bytes.size();
    bytes.resize(std::max(got, static_cast<size_t>(std::min<uint64_t>(length, uint64_t(st.st_size)))));
    while (got < bytes.size()) {
      const ssize_t n = ::read(file.fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        readFailed = true;
        throw fail("cannot read", std::strerror(errno));
      }
      if (n == 0) break;
      got += static_cast<size_t>(n);
    }
    bytes.resize(got);
  };
  try {
    return ReadNifFileFrom(uint64_t(st.st_size), readUpTo);
  } catch (const NifError& e) {
    if (readFailed) throw;
    throw NifError(path + ": " + e.what());
  }
}

Ref<NiObject> ReadNifTree(const std::string& path, NifInfo* info) {
  NifFile f = ReadNifFile(path);
  if (info) *info = f.info;
  return f.root;
}

}  // namespace nif
