// The toolkit's file dialog, and its folder dialog in folder mode.
#pragma once

#include "app/FileChooser.h"

namespace Vennatrope {

class WxFileChooser : public FileChooser {
 public:
  bool choose(const ChooserRequest& request, std::string& chosen) override;
};

}  // namespace Vennatrope
