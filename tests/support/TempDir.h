/*
 * Gives each test its own folder under the system temp directory, named from a tag, the process id
 * and a per-process counter. The folder is emptied on creation and deleted with its contents on
 * destruction. writeFile and readFile move whole files as raw bytes.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace tess_test {

// A fresh folder per test, removed afterwards.
class TempDir {
 public:
  explicit TempDir(const std::string& tag) {
    // The counter is shared by every TempDir in the process, so two folders with the same tag get
    // different names.
    static int counter = 0;
    m_path = std::filesystem::temp_directory_path() /
             ("tess-" + tag + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    // Clears anything left over under the same name.
    std::filesystem::remove_all(m_path);
    std::filesystem::create_directories(m_path);
  }
  ~TempDir() {
    // Uses the error_code overload so the destructor never throws.
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  // Copying is deleted so that only one object removes the folder.
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  std::string file(const std::string& name) const { return (m_path / name).string(); }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

inline void writeFile(const std::string& path, const std::string& text) {
  // trunc makes the new text replace the whole old content.
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace tess_test
