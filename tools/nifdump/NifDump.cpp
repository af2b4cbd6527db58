// nifdump [--full] FILE [BLOCK]   prints the header and the fields of every block (or one)
// nifdump --rewrite IN OUT        reads IN and writes it to OUT with its own header texts
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>

#include "engine/FileReplacer.h"
#include "engine/TempFileCleanup.h"
#include "nif/Nif.h"

namespace {

// Exit status 2 is for bad arguments; read, write and block errors return 1.
int Usage() {
  std::cerr << "usage: nifdump [--full] FILE [BLOCK]\n       nifdump --rewrite IN OUT\n";
  return 2;
}

std::string Quoted(const std::string& s) {
  return "\"" + s + "\"";
}

void PrintBlock(const nif::NifFile& f, size_t i, size_t maxElems) {
  const auto& b = f.blocks[i];
  // A block's size is the distance to the next block's offset, or to the footer for the last
  // block.
  const uint32_t end = i + 1 < f.blocks.size() ? f.blockOffsets[i + 1] : f.footerOffset;
  std::cout << "block " << i << " " << b->GetType().GetTypeName() << " (byte " << f.blockOffsets[i] << ", "
            << (end - f.blockOffsets[i]) << " bytes)\n"
            << b->Dump(maxElems);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    std::string a1 = argc > 1 ? argv[1] : "";
    if (a1 == "--rewrite") {
      if (argc != 4) return Usage();
      nif::NifInfo info;
      nif::Ref<nif::NiObject> root = nif::ReadNifTree(argv[2], &info);
      // Written as the program writes meshes: OUT is whole or as it was, even when nifdump is ended.
      Vennatrope::TempFileCleanup::installSignalHandlers();
      std::string reason;
      if (!Vennatrope::FileReplacer::replace(argv[3], nif::WriteNifTreeToMemory(root, info), reason)) {
        std::cerr << "nifdump: cannot write " << Quoted(argv[3]) << ": " << reason << "\n";
        return 1;
      }
      return 0;
    }
    int at = 1;
    size_t maxElems = 16;
    if (a1 == "--full") {
      // size_t(-1) is the largest size, so Dump gets no element limit.
      maxElems = static_cast<size_t>(-1);
      ++at;
    }
    if (argc - at < 1 || argc - at > 2) return Usage();
    const nif::NifFile f = nif::ReadNifFile(argv[at]);
    if (argc - at == 2) {
      char* endp = nullptr;
      const unsigned long i = std::strtoul(argv[at + 1], &endp, 10);
      // Refuses characters after the digits and any index past the last block.
      if (!endp || *endp || i >= f.blocks.size()) {
        std::cerr << "nifdump: no block " << argv[at + 1] << " (the file has " << f.blocks.size() << ")\n";
        return 1;
      }
      PrintBlock(f, i, maxElems);
      return 0;
    }
    // The version number is fixed text; only the user and BS versions come from the file.
    std::cout << argv[at] << ": NIF 20.2.0.7, user version " << f.info.userVersion << ", BS version "
              << f.info.userVersion2 << "\n"
              << "Author " << Quoted(f.info.creator) << ", Process Script " << Quoted(f.info.exportInfo1)
              << ", Export Script " << Quoted(f.info.exportInfo2) << "\n"
              << f.blocks.size() << " blocks; footer roots:";
    for (int32_t r : f.roots) std::cout << " " << r;
    std::cout << "; scene root: block " << f.root->GetBlockIndex() << "\n\n";
    for (size_t i = 0; i < f.blocks.size(); ++i) PrintBlock(f, i, maxElems);
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "nifdump: " << e.what() << "\n";
    return 1;
  }
}
