// The application's icon in a big and a small size.
#pragma once

#include <wx/iconbndl.h>

namespace Vennatrope {

wxIconBundle appIcons();

}  // namespace Vennatrope
