#pragma once

#include <stdexcept>
#include <string>

namespace nif {

// The one exception type of the NIF layer: unreadable or malformed files, unsupported
// versions, failed writes and misuse of the object API all raise it.
class NifError : public std::runtime_error {
 public:
  explicit NifError(const std::string& what) : std::runtime_error(what) {}
};

}  // namespace nif
