// One primitive of a MOPP compile, as the mediator fills it and the splitter sorts it.
#pragma once

#include "kit/hkBaseTypes.h"

struct MoppPrimitiveRecord {
  hkUint32 m_key;            // shape key
  hkUint32 m_primitiveData;  // property value (0 with the shape mediator) or cache index
  float m_min;               // extent along the direction most recently projected and stored
  float m_max;
  hkUint32 m_originalKey;  // set only when the assembler re-indexes terminals
};
