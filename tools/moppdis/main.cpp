// moppdis FILE [-x]: lists MOPP byte code and reports its structural faults (see the usage text).
#include <iostream>

#include "MoppdisCommand.h"

int main(int argc, char** argv) {
  return MoppdisCommand::run(std::vector<std::string>(argv + 1, argv + argc), std::cout, std::cerr);
}
