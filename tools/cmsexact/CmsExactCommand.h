// The cmsexact command: compares the compressed-mesh collision of NIF files with what our MOPP
// compiler, welding and chunk construction make of it. Test tooling, not part of the product.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

class CmsExactCommand {
 public:
  static const char* const kUsage;

  // Runs the command with its arguments (without the program name); returns the exit status the
  // usage text gives.
  static int run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};
