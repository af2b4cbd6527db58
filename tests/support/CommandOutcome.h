// Runs a tool's command in-process and keeps what it printed, for the tools' tests.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace tess_test {

struct CommandOutcome {
  int status;
  std::string out, err;
};

// `Command` has static run(args, out, err) returning the exit status.
template <typename Command>
CommandOutcome runCommand(const std::vector<std::string>& args) {
  std::ostringstream out, err;
  const int status = Command::run(args, out, err);
  return CommandOutcome{status, out.str(), err.str()};
}

}  // namespace tess_test
