// Collects the angles of the neighbours along one edge and picks the edge's angle.
#pragma once

#include "kit/hkArray.h"

// A stretch [start, end] of an edge (0 at its start vertex, 1 at its end vertex) covered by a
// neighbour at the given angle (radians).
struct EdgeAngleInterval {
  float m_start;
  float m_end;
  float m_angle;
};

class EdgeAngleAccumulator {
 public:
  // Angle of an edge without any neighbour.
  float m_defaultAngle = 0.0f;

  // Inserts directly behind the first stored interval whose start is smaller than the new start,
  // else at the end; the list is kept in no order.
  void addEdgeAngleInterval(float start, float end, float angle);

  // The stored intervals in list order.
  const hkArray<EdgeAngleInterval>& intervals();

  // The default angle when nothing was added; otherwise the smallest angle among the groups of
  // intervals (angles within 0.001 of the group's smallest) that cover at least 0.6 of the edge,
  // or 0 when no group does. Leaves the list sorted by angle.
  float resolveEdgeAngle();

  // Ascending angle, in place; intervals of equal angle end in no particular order.
  static void sortByAngle(EdgeAngleInterval* intervals, int lo, int hi);

 private:
  void relink();

  // The list is linked, not stored in order, so an insertion does not move what follows it. A
  // new interval goes behind the first one in the list with a smaller start, and that one is
  // always among the intervals that start below everything in front of them; those are kept in
  // list order (their starts fall), which makes the search a binary one.
  // An edge meets few neighbours; their intervals fit without a heap allocation.
  static constexpr int INPLACE = 8;
  hkInplaceArray<EdgeAngleInterval, INPLACE> m_added;  // in order of addition
  hkInplaceArray<int, INPLACE> m_next;                 // successor in the list, -1 for the last
  int m_head = -1;
  int m_tail = -1;
  hkInplaceArray<int, INPLACE> m_lowest;  // intervals starting below every interval in front of them
  hkInplaceArray<EdgeAngleInterval, INPLACE> m_inOrder;
  bool m_inOrderValid = true;
};
