// Settings the assembler reads while it writes the byte code.
#pragma once

#include "kit/hkBaseTypes.h"
#include "kit/hkVector4.h"

struct MoppAssemblerSettings {
  // Inert: a split node's slack relative to its extent (0..1); the chunked assembly does not read it.
  float m_nodeRelativeTolerance = 0.5f;
  // Inert: a split node's slack in world units (>= 0); the chunked assembly does not read it.
  float m_nodeAbsoluteTolerance = 0.2f;
  // World units, >= 0: how far outside its box a query may still report a triangle without a
  // further cut. Raising it gives fewer double cuts and rescales (smaller, faster code) at the
  // price of looser answers.
  float m_triangleTolerance = 1.0f;
  // World units per axis (x, y, z; w unused), >= 0: a triangle thinner than this along an axis is
  // culled at its own extent widened by this much instead of by m_triangleTolerance. Raising it
  // gives fewer cuts and rescales (smaller code) but answers boxes this far off a thin triangle.
  hkVector4 m_triangleAxisTolerance = hkVector4(0.2f, 0.2f, 0.05f, 0.0f);
  // Inert: tree levels written per partial emission while interleaving (>= 1); never read.
  hkInt32 m_emitDepthStep = 5;
  // Inert: assembling while splitting; the tree is always emitted whole, once split.
  bool m_interleavedBuilding = true;
};
