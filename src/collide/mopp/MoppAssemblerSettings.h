// Settings the assembler reads while it writes the byte code.
#pragma once

#include "kit/hkBaseTypes.h"
#include "kit/hkVector4.h"

struct MoppAssemblerSettings {
  float m_nodeRelativeTolerance = 0.5f;
  float m_nodeAbsoluteTolerance = 0.2f;
  float m_triangleTolerance = 1.0f;
  hkVector4 m_triangleAxisTolerance = hkVector4(0.2f, 0.2f, 0.05f, 0.0f);
  hkInt32 m_emitDepthStep = 5;
  bool m_interleavedBuilding = true;  // inert: the tree is always emitted whole, once split
};
