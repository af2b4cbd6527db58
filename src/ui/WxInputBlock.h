// Input kept from the program's windows while they are busy: disabled windows drop it.
#pragma once

#include <wx/utils.h>

#include "app/DialogServices.h"

namespace Vennatrope {

class WxInputBlock : public InputBlock {
 public:
  WxInputBlock() = default;
  ~WxInputBlock() override;
  WxInputBlock(const WxInputBlock&) = delete;
  WxInputBlock& operator=(const WxInputBlock&) = delete;

 private:
  // Declared in this order so that the cursor is back before the windows take input again.
  wxWindowDisabler m_disabled;
  wxBusyCursor m_busy;
};

}  // namespace Vennatrope
