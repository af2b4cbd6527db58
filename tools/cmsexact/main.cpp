// cmsexact: compares the compressed-mesh collision of NIF files with our rebuild (see the usage text).
#include <iostream>

#include "CmsExactCommand.h"

int main(int argc, char** argv) {
  return CmsExactCommand::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
