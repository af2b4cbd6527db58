// Settings the splitter reads while it builds the split tree.
#pragma once

#include "kit/hkBaseTypes.h"

enum hkpMoppMeshType { HK_MOPP_MT_LANDSCAPE = 0, HK_MOPP_MT_INDOOR = 1 };

struct MoppSplitterSettings {
  float m_meshTypeTolerance = 0.2f;  // not read by the splitter
  hkInt32 m_spareBudget = 1000;      // spare primitive records for copies of straddling primitives
  hkInt32 m_maxStraddlers = 10;      // most primitives one cut may duplicate
  hkInt32 m_candidateWindow = 5;
  hkInt32 m_windowedSearch = 5;       // > 0: search only around the previous position's best candidate
  bool m_interleavedBuilding = true;  // inert: the tree is always emitted whole, once split

  // The values for a mesh type; the default-constructed record holds the landscape values.
  static MoppSplitterSettings forMeshType(hkpMoppMeshType type) {
    MoppSplitterSettings s;
    if (type == HK_MOPP_MT_INDOOR) {
      s.m_meshTypeTolerance = 0.05f;
      s.m_maxStraddlers = 30;
    }
    return s;
  }
};
