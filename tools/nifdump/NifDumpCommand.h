// The nifdump command: prints a NIF file's header and the fields of its blocks, or rewrites a
// file through the NIF layer. Test tooling, not part of the product.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class NifDumpCommand {
 public:
  static const char* const kUsage;

  // Runs the command with its arguments (without the program name); returns the exit status the
  // usage text gives.
  static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};
