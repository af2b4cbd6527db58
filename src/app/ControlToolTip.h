// The tooltip texts of the main window's controls.
#pragma once

#include <cstdint>
#include <string>

namespace Vennatrope {

struct ControlToolTip {
  int32_t id;  // -1 ends the table
  std::string text;
};

constexpr int kControlToolTipCount = 17;
// Ids 1008 and 1009 name no control of the main window: their tools never show.
extern const ControlToolTip ControlToolTipTable[kControlToolTipCount];

}  // namespace Vennatrope
