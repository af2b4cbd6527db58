// Feeds arbitrary bytes to the NIF reader. Any crash, sanitizer report, exception other than
// NifError, or a file that reads but does not write back and read again, is a finding.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "nif/Nif.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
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
