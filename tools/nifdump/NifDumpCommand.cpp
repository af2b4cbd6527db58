/*
 * Parses nifdump's arguments and either prints a NIF file or rewrites it. run checks the
 * arguments, then hands off to dump or rewrite and turns any std::exception into exit status 1.
 * Both dump and rewrite read through readNif, which reports on err each block whose string indices
 * fall outside the string table. dump prints the header and every block, or one block, through
 * printBlock. rewrite writes the tree under the scene root to OUT with FileReplacer, then reads
 * OUT back to count the blocks it dropped.
 */
#include "NifDumpCommand.h"

#include <cstdlib>
#include <exception>
#include <ostream>

#include "engine/FileReplacer.h"
#include "nif/Nif.h"

namespace {

std::string quoted(const std::string& s) {
  return "\"" + s + "\"";
}

void printBlock(std::ostream& out, const nif::NifFile& f, size_t i, size_t maxElems) {
  const auto& b = f.blocks[i];
  // A block ends where the next block starts, and the last block ends at the footer. For example,
  // offsets 100 and 160 give a size of 60 bytes.
  const uint32_t end = i + 1 < f.blocks.size() ? f.blockOffsets[i + 1] : f.footerOffset;
  out << "block " << i << " " << b->GetType().GetTypeName() << " (byte " << f.blockOffsets[i] << ", "
      << (end - f.blockOffsets[i]) << " bytes)\n"
      << b->Dump(maxElems);
}

// Reads a file, naming on `err` each block with string indices outside its string table.
nif::NifFile readNif(const std::string& path, std::ostream& err) {
  nif::NifFile f = nif::ReadNifFile(path);
  for (const std::string& line : f.outsideStringIndices)
    err << "nifdump: " << path << ": " << line << "; it reads as an empty text and is kept as it is\n";
  return f;
}

// Writes the scene root of `in` and what it reaches to `out`, as the program writes meshes: `out`
// is whole or as it was, even when nifdump is ended. Says on `err` how many blocks of `in` were
// left out, as nothing written refers to them.
int rewrite(const std::string& in, const std::string& out, std::ostream& err) {
  const nif::NifFile f = readNif(in, err);
  std::string reason;
  if (Vennatrope::FileReplacer::replace(out, nif::WriteNifTreeToMemory(f.root, f.info), reason) !=
      Vennatrope::FileReplacer::Result::REPLACED) {
    err << "nifdump: cannot write " << quoted(out) << ": " << reason << "\n";
    return 1;
  }
  // Reading OUT back gives the number of blocks actually written. Any shortfall is the number of
  // blocks the root does not reach.
  const size_t written = nif::ReadNifFile(out).blocks.size();
  if (written < f.blocks.size()) {
    err << "nifdump: dropped " << (f.blocks.size() - written) << " of the " << f.blocks.size()
        << " blocks of " << in << ": the scene root (block " << f.root->GetBlockIndex()
        << ") does not reach them\n";
  }
  return 0;
}

int dump(const std::string& path, const std::string* block, size_t maxElems, std::ostream& out,
         std::ostream& err) {
  const nif::NifFile f = readNif(path, err);
  if (block) {
    char* endp = nullptr;
    const unsigned long i = std::strtoul(block->c_str(), &endp, 10);
    // strtoul skips leading spaces and wraps a negative number, so a leading '-' is rejected
    // outright. Trailing text such as "3x" leaves endp on 'x' and is rejected too.
    if (block->empty() || *endp || (*block)[0] == '-' || i >= f.blocks.size()) {
      err << "nifdump: no block " << *block << " (the file has " << f.blocks.size() << ")\n";
      return 1;
    }
    printBlock(out, f, i, maxElems);
    return 0;
  }
  out << path << ": NIF 20.2.0.7, user version " << f.info.userVersion << ", BS version "
      << f.info.userVersion2 << "\n"
      << "Author " << quoted(f.info.creator) << ", Process Script " << quoted(f.info.exportInfo1)
      << ", Export Script " << quoted(f.info.exportInfo2) << "\n"
      << f.blocks.size() << " blocks; footer roots:";
  for (int32_t r : f.roots) out << " " << r;
  out << "; scene root: block " << f.root->GetBlockIndex() << "\n\n";
  for (size_t i = 0; i < f.blocks.size(); ++i) printBlock(out, f, i, maxElems);
  return 0;
}

}  // namespace

const char* const NifDumpCommand::kUsage =
    "usage: nifdump [--full] FILE [BLOCK]\n"
    "       nifdump --rewrite IN OUT\n"
    "       nifdump --help\n"
    "  Prints FILE's header (versions, export texts, block count, footer roots, scene root) and the\n"
    "  fields of every block, or of block number BLOCK only, each under its number, type, byte offset\n"
    "  and size. Lists show their first 16 elements; --full shows them whole.\n"
    "  --rewrite reads IN and writes to OUT its scene root and every block the root reaches through\n"
    "  refs, with IN's header texts; blocks it does not reach are dropped, and stderr says how many.\n"
    "  stderr names each block read whose string indices lie outside the file's string table.\n"
    "exit status: 0 done (--help: this text); 1 a file cannot be read or written, or BLOCK names no\n"
    "  block; 2 bad arguments.\n";

int NifDumpCommand::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  const std::string first = args.empty() ? "" : args[0];
  if (first == "--help" && args.size() == 1) {
    out << kUsage;
    return 0;
  }
  const bool full = first == "--full";
  const size_t at = full ? 1 : 0;
  const bool rewriting = first == "--rewrite";
  // The leading option is not counted as an operand. For example, ["--full", "a.nif", "4"] gives 2
  // operands with FILE at index 1.
  const size_t operands = args.size() - (full || rewriting ? 1 : 0);
  bool usable = rewriting ? operands == 2 : operands == 1 || operands == 2;
  // Any "--" argument after the leading one makes the call unusable. This also covers "--help"
  // given with other arguments, which ends with status 2.
  for (size_t i = full || rewriting ? 1 : 0; i < args.size(); ++i)
    if (args[i].rfind("--", 0) == 0) usable = false;
  if (args.empty() || !usable) {
    err << kUsage;
    return 2;
  }
  try {
    if (rewriting) {
      return rewrite(args[1], args[2], err);
    }
    // size_t(-1) lifts the limit on how many list elements Dump shows.
    return dump(args[at], operands == 2 ? &args[at + 1] : nullptr, full ? size_t(-1) : 16, out, err);
  } catch (const std::exception& e) {
    err << "nifdump: " << e.what() << "\n";
    return 1;
  }
}
