#pragma once

#include <cstdint>
#include <string>

namespace Vennatrope {

// One catalogue entry.
struct VennatMaterial {
  uint32_t materialCode = 0;
  std::string displayText;
  std::string name;
};

}  // namespace Vennatrope
