// What a caller chooses for one MOPP build.
#pragma once

#include "kit/hkVector4.h"

struct MoppBuildSettings {
  // World units per axis (x, y, z; w unused), >= 0: a triangle thinner than this along an axis is
  // culled at its own extent widened by this much instead of by m_triangleTolerance. Raising it
  // gives fewer cuts and rescales (smaller code) but answers boxes this far off a thin triangle.
  hkVector4 m_triangleAxisTolerance = hkVector4(0.05f, 0.05f, 0.05f, 0.0f);
  // Inert: a split node's slack relative to its extent (0..1); handed to the assembler, which
  // does not read it.
  float m_nodeRelativeTolerance = 0.4f;
  // Inert: a split node's slack in world units (>= 0); handed to the assembler, which does not
  // read it.
  float m_nodeAbsoluteTolerance = 0.1f;
  // World units, >= 0: how far outside its box a query may still report a triangle without a
  // further cut. Raising it gives fewer double cuts and rescales (smaller, faster code) at the
  // price of looser answers.
  float m_triangleTolerance = 0.3f;
  // False zeroes the key-span weight; no effect with m_chunkSubdivision, which zeroes it anyway.
  bool m_useShapeKeys = true;
  // A cut may put a straddling triangle into both children (at most 50 per cut, 1000 copies in
  // all): tighter children and fewer false hits, at the price of longer code and a work block
  // larger by the spare records.
  bool m_primitiveSplitting = true;
  // Code laid out in chunks of at most 512 bytes that jump to each other, each padded to 16 bytes;
  // also zeroes the key-span weight. Every build of this system sets it.
  bool m_chunkSubdivision = false;
  // Inert: assembling while splitting; the tree is always emitted whole, once split.
  bool m_interleavedBuilding = true;
  // Selects hkpMoppCachedShapeMediator: each child's 13 extents computed once and kept (26 floats
  // per child) instead of decoding the child at every projection; the code is the same.
  bool m_cacheExtents = false;

  hkVector4 getTriangleAxisTolerance() const { return m_triangleAxisTolerance; }
  float getNodeRelativeTolerance() const { return m_nodeRelativeTolerance; }
  float getNodeAbsoluteTolerance() const { return m_nodeAbsoluteTolerance; }
  float getTriangleTolerance() const { return m_triangleTolerance; }
};
