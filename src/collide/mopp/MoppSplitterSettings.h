// Settings the splitter reads while it builds the split tree.
#pragma once

#include "kit/hkBaseTypes.h"

enum hkpMoppMeshType { HK_MOPP_MT_LANDSCAPE = 0, HK_MOPP_MT_INDOOR = 1 };

struct MoppSplitterSettings {
  // Inert: a world-unit tolerance chosen by mesh type (0.2 landscape, 0.05 indoor); the splitter
  // does not read it.
  float m_meshTypeTolerance = 0.2f;
  // Spare primitive records (>= 0) for the copies that primitive splitting makes, shared out down
  // the tree in proportion to each range's size. Raising it lets more straddling triangles be
  // duplicated (tighter children, longer code); each record also costs a split and a terminal
  // node in the work block.
  hkInt32 m_spareBudget = 1000;
  // Most straddling primitives one cut may duplicate (>= 0; 0 duplicates none); the straddler list
  // holds this many + 2. Raising it allows cuts through crowded places (tighter children) that copy
  // more triangles (longer code).
  hkInt32 m_maxStraddlers = 10;
  // Width, in straddler-list entries, of the candidates priced around the previous position's best
  // when m_windowedSearch is on (half of it, rounded down, on each side; >= 0). Raising it prices
  // more candidate cuts per position: a slower split, now and then a cheaper cut.
  hkInt32 m_candidateWindow = 5;
  // > 0: each sweep position prices only the candidates within m_candidateWindow of the previous
  // position's best; 0 prices the whole straddler list (slower, now and then a cheaper cut).
  hkInt32 m_windowedSearch = 5;
  // Inert: assembling while splitting; the tree is always emitted whole, once split.
  bool m_interleavedBuilding = true;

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
