#include "NifTestUtil.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace nif_test {

std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::vector<std::string> NifFilesIn(const std::string& folder) {
  std::vector<std::string> out;
  if (DIR* d = opendir(folder.c_str())) {
    while (dirent* e = readdir(d)) {
      std::string n = e->d_name;
      if (n.size() > 4 && n.substr(n.size() - 4) == ".nif") out.push_back(folder + "/" + n);
    }
    closedir(d);
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string DumpAll(const nif::NifFile& f) {
  std::string out;
  for (const auto& b : f.blocks) {
    out += std::to_string(b->GetBlockIndex()) + " " + b->GetType().GetTypeName() + "\n";
    out += b->Dump(1u << 30);
  }
  return out;
}

}  // namespace nif_test
