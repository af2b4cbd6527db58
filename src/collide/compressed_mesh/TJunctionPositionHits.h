// What the T-junction search learns from one box query, and the one rule that turns it into the
// records of a vertex. Vertices stored at one position ask the same box and get the same hits, so
// a run of such vertices (copied triangles, seams) queries and judges once, for all of them.
#pragma once

#include <vector>

#include "collide/compressed_mesh/TJunctionClassification.h"
#include "collide/compressed_mesh/TJunctionRecord.h"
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
  void clear();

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
  // Outcome of a hit for the position besides the kinds 0 to 4 (0: on neither edge nor face): a
  // key of no triangle, a corner within the weld tolerance, or a triangle that has the asking
  // vertex as a corner (not judged).
  static constexpr int OUTCOME_NO_TRIANGLE = -1;
  static constexpr int OUTCOME_COINCIDENT = -2;
  static constexpr int OUTCOME_OWN = -3;

  // What a hit triangle tells about the position p.
  static int judge(const hkpSimpleMeshShape& mesh, const hkVector4& p, hkpShapeKey key, float tolerance,
                   const CoincidenceTest& coincident);

  // The query fills the keys; classify then judges each hit against p. Hits that have `asking`
  // as a corner are only marked; -1 judges every hit, for a run of vertices at p.
  hkArray<hkpShapeKey>& keys() { return m_keys; }
  const hkArray<hkpShapeKey>& keys() const { return m_keys; }
  void classify(const hkpSimpleMeshShape& mesh, const hkVector4& p, int asking, float tolerance,
                const CoincidenceTest& coincident);
  // Makes the hits ready to be read by several threads.
  void prepare(const hkpSimpleMeshShape& mesh) const {
    if (m_asking < 0) m_corners.prepare(mesh, m_keys);
  }
  // Empties the hits for the next query, keeping the memory.
  void clear();

  // The search of vertex i (the asking vertex, or any vertex of the run) through the hits:
  // appends, in hit order, a record for each hit whose edge or face it lies on, unless for an edge
  // a hit triangle already joins it to that edge; at most maxRecords of them. Returns the number
  // appended.
  int appendRecords(const hkpSimpleMeshShape& mesh, int i, int maxRecords, hkArray<TJunctionRecord>& records) const;
  // Whether a hit that does not have vertex i as a corner has a corner within the weld tolerance.
  bool isCoincident(const hkpSimpleMeshShape& mesh, int i) const;

 private:
  bool joinedToEdge(const hkpSimpleMeshShape& mesh, int i, int edgeStart, int edgeEnd) const;

  hkInplaceArray<hkpShapeKey, 128> m_keys;
  int m_asking = -1;
  hkArray<hkInt8> m_outcomes;
  hkArray<int> m_candidates;  // hits on whose edge or face the position lies, in hit order
  hkArray<int> m_coincident;  // hits judged coincident, in hit order
  // With an asking vertex: the hits that could join it to an edge, those that have it as a corner
  // or that repeat a corner. For a run: every hit, through the set of their corner sets.
  hkArray<int> m_joinable;
  TJunctionHitCorners m_corners;
};
