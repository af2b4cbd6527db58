// nifdump: prints a NIF file's header and blocks, or rewrites a file (see the usage text).
#include <iostream>

#include "NifDumpCommand.h"
#include "engine/TempFileCleanup.h"

int main(int argc, char** argv) {
  // A rewrite killed by a signal leaves no temporary file beside OUT.
  Vennatrope::TempFileCleanup::installSignalHandlers();
  return NifDumpCommand::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
