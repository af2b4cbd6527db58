#pragma once

#include <cstdint>
#include <string>

namespace Vennatrope {

// The stone material (SKY_HAV_MAT_STONE): the code used when nothing else names one.
constexpr uint32_t DEFAULT_MATERIAL_CODE = 0xDF02F237u;

// One catalogue entry.
struct VennatMaterial {
  uint32_t materialCode = 0;
  std::string displayText;
  std::string name;
};

}  // namespace Vennatrope
