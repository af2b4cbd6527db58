// nifdump: prints a NIF file's header and blocks, or rewrites a file (see the usage text).
#include <iostream>

#include "NifDumpCommand.h"

int main(int argc, char** argv) {
  return NifDumpCommand::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
