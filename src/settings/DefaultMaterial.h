// The material code that triangles get when nothing names one.
#pragma once

#include <cstdint>

namespace Vennatrope {

// The stone material (SKY_HAV_MAT_STONE). It sits with the settings, whose preselected material
// starts at it; the engine and the dialog, both above them, use it too.
constexpr uint32_t DEFAULT_MATERIAL_CODE = 0xDF02F237u;

}  // namespace Vennatrope
