// What the T-junction search learns from one box query that does not depend on the vertex asking:
// vertices stored at one position ask the same box and get the same hits, so a run of coincident
// vertices (copied triangles, seams) queries and classifies once instead of once per vertex.
#pragma once

#include <vector>

#include "kit/hkArray.h"
#include "kit/hkVector4.h"
#include "kit/hkpShapeContainer.h"
#include "kit/hkpSimpleMeshShape.h"

// Whether some hit triangle has only given vertex numbers as corners, answered by a scan of the
// hits or, for many hits, through a set of the hits' corner sets.
class TJunctionHitCorners {
 public:
  static constexpr int SCAN_LIMIT = 32;

  // True when one of the hit triangles has only vertex, edgeStart and edgeEnd as corners. Builds
  // the set on first use: prepare() first when several threads ask.
  bool anyWithCorners(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hits, int vertex,
                      int edgeStart, int edgeEnd) const;
  // Builds the set of the hits' corner sets now, when they are many.
  void prepare(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hits) const;

 private:
  struct CornerSet {
    int m_v[3];  // distinct corners ascending, -1 after the last
    bool operator<(const CornerSet& o) const {
      if (m_v[0] != o.m_v[0]) return m_v[0] < o.m_v[0];
      if (m_v[1] != o.m_v[1]) return m_v[1] < o.m_v[1];
      return m_v[2] < o.m_v[2];
    }
  };
  static CornerSet cornerSet(int a, int b, int c);

  // Sorted, without repeats: one flat array is made far faster than a node per set when copies
  // of a triangle bring a million hits.
  mutable std::vector<CornerSet> m_sets;
  mutable bool m_prepared = false;
};

class TJunctionPositionHits {
 public:
  // Outcome of a hit for the position: a key of no triangle, a corner within the weld tolerance,
  // or the kind of the point on the triangle (0 when it is on neither edge nor face).
  static constexpr int OUTCOME_NO_TRIANGLE = -1;
  static constexpr int OUTCOME_COINCIDENT = -2;

  // The query fills the keys; classify then judges each hit against p.
  hkArray<hkpShapeKey>& keys() { return m_keys; }
  const hkArray<hkpShapeKey>& keys() const { return m_keys; }
  void classify(const hkpSimpleMeshShape& mesh, const hkVector4& p, float tolerance, float weldTolerance);

  int outcome(int hit) const { return m_outcomes[hit]; }
  // Hits on whose edge or face the position lies, in query order.
  const std::vector<int>& candidates() const { return m_candidates; }
  int coincidentHits() const { return m_coincident; }
  const TJunctionHitCorners& corners() const { return m_corners; }

 private:
  hkArray<hkpShapeKey> m_keys;
  std::vector<int> m_outcomes;
  std::vector<int> m_candidates;
  int m_coincident = 0;
  TJunctionHitCorners m_corners;
};
