/*
 * Implements moppdis. It checks the arguments, reads FILE whole, then treats it as hex text when
 * -x is given, as a NIF file when its header line matches, or else as raw code bytes. It writes
 * the listing to out and returns 0 for sound code, 1 for structural faults and 2 for input
 * problems. NIF files are listed one tree block at a time through NifMoppCodes; the other inputs
 * go straight to MoppDisassembler and the validator.
 */
#include "MoppdisCommand.h"

#include <cctype>
#include <cstdint>
#include <exception>
#include <fstream>
#include <iterator>
#include <ostream>

#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"
#include "NifMoppCodes.h"
#include "nif/Nif.h"

namespace {

// Whitespace may fall anywhere, even between the two digits of a byte. Any other non-hex
// character, or an odd number of digits, fails. For example, "A 1ff" gives A1 FF.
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

// The header line every NIF file starts with.
bool looksLikeNif(const std::string& content) {
  return content.rfind("Gamebryo File Format, Version ", 0) == 0 ||
         content.rfind("NetImmerse File Format, Version ", 0) == 0;
}

}  // namespace

const char* const MoppdisCommand::kUsage =
    "usage: moppdis FILE [-x]\n"
    "       moppdis --help\n"
    "  FILE: a NIF file (the code of each bhkMoppBvTreeShape, after a line naming its block),\n"
    "  a file of MOPP code bytes, or with -x MOPP code as hex text.\n"
    "exit status: 0 every code listed is sound (--help: this text); 1 a code has structural faults;\n"
    "  2 bad arguments, or FILE cannot be read or holds no MOPP code (an empty file holds none).\n";

int MoppdisCommand::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  if (args.size() == 1 && args[0] == "--help") {
    out << kUsage;
    return 0;
  }
  // Only FILE or FILE -x is accepted.
  if (args.empty() || args.size() > 2 || (args.size() == 2 && args[1] != "-x")) {
    err << kUsage;
    return 2;
  }
  const std::string& path = args[0];
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    err << "moppdis: cannot open " << path << "\n";
    return 2;
  }
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Only a hard stream error counts here; reaching end of file is the normal way the read ends.
  if (in.bad()) {
    err << "moppdis: cannot read " << path << "\n";
    return 2;
  }
  std::vector<uint8_t> code;
  // With -x the text is parsed as hex, even if it begins with a NIF header line.
  if (args.size() == 2) {
    if (!parseHex(content, code)) {
      err << "moppdis: " << path << " is not hex text\n";
      return 2;
    }
  } else if (looksLikeNif(content)) {
    nif::NifFile file;
    try {
      file = nif::ReadNifFileFromMemory(content.data(), content.size());
    } catch (const std::exception& e) {
      err << "moppdis: " << path << ": " << e.what() << "\n";
      return 2;
    }
    std::string listing;
    int faulty = 0;
    if (NifMoppCodes::disassemble(file, listing, faulty) == 0) {
      err << "moppdis: " << path << " holds no bhkMoppBvTreeShape\n";
      return 2;
    }
    out << listing;
    // 1 when any block's code has structural faults.
    return faulty ? 1 : 0;
  } else {
    code.assign(content.begin(), content.end());
  }
  // An empty file, or hex text with no digits, holds no code.
  if (code.empty()) {
    err << "moppdis: " << path << " holds no MOPP code\n";
    return 2;
  }
  out << MoppDisassembler::disassemble(code.data(), int(code.size()));
  // The code is validated again only to choose the exit status.
  return MoppCodeValidator::validate(code.data(), int(code.size())).ok() ? 0 : 1;
}
