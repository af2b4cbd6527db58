// Per-node state of the assembler's tree walks: integer box, level and offsets.
#pragma once

#include "kit/hkBaseTypes.h"

struct MoppAssemblyState {
  hkInt32 m_depth;  // -1 for the state of the root's parent
  hkUint8 m_chunkStarted;
  hkInt32 m_bitsNeeded;
  // Box in code space; intMax is exclusive.
  hkInt32 m_intMin[3];
  hkInt32 m_intMax[3];
  // Level: comparison bytes are (q - origin) >> shift.
  hkInt32 m_shift;
  hkInt32 m_origin[3];
  hkUint32 m_terminalOffset;  // subtracted from every shape key below the node
  hkUint32 m_keySpan;
  hkInt32 m_propertyCount;
  hkUint32 m_propertyMin;
  hkUint32 m_propertySpan;
  // Planning only; not inherited by children.
  hkInt32 m_alignedMin[3];
  hkInt32 m_alignedMax[3];
};

struct MoppRescaleInfo {
  hkUint8 m_valid;
  hkInt32 m_amount;    // 1 to 4
  hkInt32 m_delta[3];  // new origin in units of the parent's level, relative to the parent's origin
};
