// The triangle sets a conversion reads from its source and builds its collision from.
#pragma once

#include <vector>

#include "kit/hkGeometry.h"

namespace Vennatrope {

// One triangle set per source shape or OBJ face block, in reading order.
using GeometryList = std::vector<hkGeometry>;

}  // namespace Vennatrope
