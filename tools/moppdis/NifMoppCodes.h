// The MOPP code of a NIF file's tree shape blocks, for the disassembler and the exactness tools.
// Test tooling, not part of the product.
#pragma once

#include <string>

#include "kit/KitRef.h"
#include "nif/Nif.h"

class hkpMoppCode;

class NifMoppCodes {
 public:
  // A new code with the block's origin, scale, build type and code bytes. The block keeps the build
  // type in the byte before the code, not inside "MOPP Data Size".
  static KitRef<hkpMoppCode> toMoppCode(const nif::bhkMoppBvTreeShape& tree);

  // Appends, for each bhkMoppBvTreeShape in file order, a line naming the block, then its code's
  // listing; blank lines between blocks. The number of blocks listed, and in `faulty` how many of
  // their codes have structural faults.
  static int disassemble(const nif::NifFile& file, std::string& out, int& faulty);
};
