#pragma once

#include "kit/hkBaseTypes.h"

struct hkpWeldingUtility {
  // Welding type of a triangle collection, stored as 8 bits.
  enum WeldingType : hkUint8 {
    WELDING_TYPE_ANTICLOCKWISE = 0,
    WELDING_TYPE_CLOCKWISE = 4,
    WELDING_TYPE_TWO_SIDED = 5,
    WELDING_TYPE_NONE = 6,
  };
};
