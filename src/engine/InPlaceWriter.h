// Writes a file's new bytes over its old ones, with a copy of the old ones kept until it is whole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FileReplacer.h"
#include "engine/ReplacementPlan.h"

namespace Vennatrope {

class InPlaceWriter {
 public:
  // For a plan that writes in place: copies the old bytes to a new file in the plan's copy folder,
  // flushes it and gives it its name, then writes `bytes` over the file, flushes it and removes the
  // copy. When the new bytes cannot be written, the old ones are written back from the copy; only
  // when that fails too is the copy kept, and the reason names it. A process ended by a signal
  // while the file may be half written keeps the copy and names it on standard error.
  static FileReplacer::Result write(const ReplacementPlan& plan, const std::vector<uint8_t>& bytes,
                                    FileReplacer::NewFile newFile, std::string& reason);
};

}  // namespace Vennatrope
