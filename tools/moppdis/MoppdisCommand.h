// The moppdis command: lists MOPP byte code from a NIF file, a binary file or hex text, and
// reports its structural faults. Test tooling, not part of the product.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class MoppdisCommand {
 public:
  static const char* const kUsage;

  // Runs the command with its arguments (without the program name); returns the exit status the
  // usage text gives.
  static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};
