// Feeds arbitrary bytes to the NIF reader. Any crash, sanitizer report, exception other than
// NifError, a file that reads but does not write back and read again, or one whose start as far as
// its header names is judged otherwise than the whole, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "nif/Nif.h"

namespace {

std::string Verdict(const uint8_t* data, size_t size, uint64_t fileSize) {
  try {
    const nif::NifFile f = nif::ReadNifFileFromMemory(data, size, fileSize);
    return "read " + std::to_string(f.blocks.size()) + " blocks, footer at " + std::to_string(f.footerOffset);
  } catch (const nif::NifError& e) {
    return e.what();
  }
}

// Read from the start only as far as the extent asks each time, the input is judged as it is whole.
void CheckExtent(const uint8_t* data, size_t size) {
  uint64_t held = 0;
  for (;;) {
    const uint64_t extent = nif::NifFileExtent(data, size_t(held), size);
    if (extent > size) std::abort();
    if (extent <= held) break;
    held = extent;
  }
  if (Verdict(data, size_t(held), size) != Verdict(data, size, size)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CheckExtent(data, size);
  nif::NifFile f;
  try {
    f = nif::ReadNifFileFromMemory(data, size);
  } catch (const nif::NifError&) {
    return 0;
  }
  const nif::NifInfo& info = f.info;
  if (info.creator.size() > 254 || info.exportInfo1.size() > 254 || info.exportInfo2.size() > 254) return 0;
  const std::vector<uint8_t> once = nif::WriteNifTreeToMemory(f.root, info);
  nif::NifFile again = nif::ReadNifFileFromMemory(once.data(), once.size());
  // When the re-read picks the same root, writing again gives the same bytes.
  if (again.roots.size() == 1 && again.root->GetBlockIndex() == again.roots[0]) {
    const std::vector<uint8_t> twice = nif::WriteNifTreeToMemory(again.root, again.info);
    if (twice != once) std::abort();
  }
  for (const auto& b : again.blocks) (void)b->Dump(4);
  return 0;
}
