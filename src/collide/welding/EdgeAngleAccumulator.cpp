#include "collide/welding/EdgeAngleAccumulator.h"

namespace {

constexpr float kGroupAngleTolerance = 0.001f;
constexpr float kMinimumCoverage = 0.6f;

}  // namespace

void EdgeAngleAccumulator::addEdgeAngleInterval(float start, float end, float angle) {
  const EdgeAngleInterval interval = {start, end, angle};
  const int n = m_intervals.getSize();
  for (int i = 0; i < n; ++i) {
    if (m_intervals[i].m_start < start) {
      m_intervals.insertAt(i + 1, interval);
      return;
    }
  }
  m_intervals.pushBack(interval);
}

void EdgeAngleAccumulator::sortByAngle(EdgeAngleInterval* a, int lo, int hi) {
  // Recursion on the left part, iteration on the right one.
  for (;;) {
    const EdgeAngleInterval pivot = a[(lo + hi) / 2];
    int i = lo;
    int j = hi;
    do {
      while (a[i].m_angle < pivot.m_angle) ++i;
      while (pivot.m_angle < a[j].m_angle) --j;
      if (i <= j) {
        if (i != j) {
          const EdgeAngleInterval t = a[i];
          a[i] = a[j];
          a[j] = t;
        }
        ++i;
        --j;
      }
    } while (i <= j);
    if (lo < j) sortByAngle(a, lo, j);
    if (i >= hi) return;
    lo = i;
  }
}

float EdgeAngleAccumulator::resolveEdgeAngle() {
  const int n = m_intervals.getSize();
  if (n == 0) return m_defaultAngle;
  if (n > 1) sortByAngle(m_intervals.begin(), 0, n - 1);

  int first = 0;
  while (first < n) {
    const float groupAngle = m_intervals[first].m_angle;
    float coverage = 0.0f;
    int next = first;
    // The opening interval always belongs to its group (also when its angle is not a number).
    do {
      const EdgeAngleInterval& iv = m_intervals[next];
      coverage = float(double(coverage) + (double(iv.m_end) - double(iv.m_start)));
      ++next;
    } while (next < n && double(m_intervals[next].m_angle) - groupAngle < double(kGroupAngleTolerance));
    if (coverage < 0.0f) coverage = 0.0f;
    if (coverage > 1.0f) coverage = 1.0f;
    // Groups come in ascending angle, so the first one that covers enough is the smallest.
    if (coverage >= kMinimumCoverage) return groupAngle;
    first = next;
  }
  return 0.0f;
}
