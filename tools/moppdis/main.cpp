// moppdis FILE [-x]: lists MOPP byte code read from a binary file (or, with -x, from hex text)
// and reports structural faults. Exit status 1 when the code has faults.
#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"

namespace {

bool parseHex(const std::string& text, std::vector<uint8_t>& out) {
  int high = -1;
  for (char ch : text) {
    if (std::isspace(static_cast<unsigned char>(ch))) continue;
    if (!std::isxdigit(static_cast<unsigned char>(ch))) return false;
    const int v = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<uint8_t>(high * 16 + v));
      high = -1;
    }
  }
  return high < 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3 || (argc == 3 && std::string(argv[2]) != "-x")) {
    std::cerr << "usage: moppdis FILE [-x]\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "moppdis: cannot open " << argv[1] << "\n";
    return 2;
  }
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<uint8_t> code;
  if (argc == 3) {
    if (!parseHex(content, code)) {
      std::cerr << "moppdis: " << argv[1] << " is not hex text\n";
      return 2;
    }
  } else {
    code.assign(content.begin(), content.end());
  }
  std::cout << MoppDisassembler::disassemble(code.data(), int(code.size()));
  return MoppCodeValidator::validate(code.data(), int(code.size())).ok() ? 0 : 1;
}
