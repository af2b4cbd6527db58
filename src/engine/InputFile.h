// Opens the files a conversion reads. Only regular files are read: a FIFO or a device would block
// the conversion or never end.
#pragma once

#include <cstdint>
#include <streambuf>
#include <string>
#include <vector>

#include "engine/FileDescriptor.h"

namespace Vennatrope {

class InputFile {
 public:
  InputFile() = default;
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  // Opens `path` (a link is followed) for reading. False, with `reason` set, when it cannot be opened
  // or is not a regular file; the reason then says what it is instead, or that a link's target is
  // missing.
  bool open(const std::string& path, std::string& reason);

  // The file's size as the file system reported it when the file was opened.
  uint64_t size() const { return m_size; }

  // Reads on from where the last read ended until `bytes` holds the file's first `length` bytes, or
  // all of them when the file is shorter or ends early.
  bool readUpTo(std::vector<uint8_t>& bytes, uint64_t length, std::string& reason);

  // The file as a stream, read in blocks. A failed read ends the stream; readError() then says why.
  std::streambuf& stream() { return m_buffer; }
  const std::string& readError() const { return m_buffer.error; }

 private:
  class Buffer : public std::streambuf {
   public:
    FileDescriptor fd;
    std::string error;

   protected:
    int_type underflow() override;

   private:
    std::vector<char> m_block = std::vector<char>(size_t(1) << 16);
  };

  Buffer m_buffer;
  uint64_t m_size = 0;
};

}  // namespace Vennatrope
