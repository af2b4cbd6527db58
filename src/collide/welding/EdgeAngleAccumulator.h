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

struct EdgeAngleAccumulator {
  // Angle of an edge without any neighbour.
  float m_defaultAngle = 0.0f;
  hkArray<EdgeAngleInterval> m_intervals;

  // Inserts directly behind the first stored interval whose start is smaller than the new start,
  // else at the end; the list is kept in no order.
  void addEdgeAngleInterval(float start, float end, float angle);

  // The default angle when nothing was added; otherwise the smallest angle among the groups of
  // intervals (angles within 0.001 of the group's smallest) that cover at least 0.6 of the edge,
  // or 0 when no group does.
  float resolveEdgeAngle();

  // Ascending angle, in place; intervals of equal angle end in no particular order.
  static void sortByAngle(EdgeAngleInterval* intervals, int lo, int hi);
};
