// What a caller chooses for one MOPP build.
#pragma once

#include "kit/hkVector4.h"

struct MoppBuildSettings {
  hkVector4 m_triangleAxisTolerance = hkVector4(0.05f, 0.05f, 0.05f, 0.0f);
  float m_nodeRelativeTolerance = 0.4f;
  float m_nodeAbsoluteTolerance = 0.1f;
  float m_triangleTolerance = 0.3f;
  bool m_useShapeKeys = true;         // false zeroes the key-span weight
  bool m_primitiveSplitting = true;   // a cut may put a straddling primitive into both children
  bool m_chunkSubdivision = false;    // chunked code layout; every build of this system sets it
  bool m_interleavedBuilding = true;  // inert: the tree is always emitted whole, once split
  bool m_cacheExtents = false;        // selects hkpMoppCachedShapeMediator

  hkVector4 getTriangleAxisTolerance() const { return m_triangleAxisTolerance; }
  float getNodeRelativeTolerance() const { return m_nodeRelativeTolerance; }
  float getNodeAbsoluteTolerance() const { return m_nodeAbsoluteTolerance; }
  float getTriangleTolerance() const { return m_triangleTolerance; }
};
