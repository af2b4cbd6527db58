#include "collide/welding/EdgeAngleAccumulator.h"

namespace {

constexpr float kGroupAngleTolerance = 0.001f;
constexpr float kMinimumCoverage = 0.6f;

}  // namespace

void EdgeAngleAccumulator::addEdgeAngleInterval(float start, float end, float angle) {
  const int added = m_added.getSize();
  m_added.pushBack({start, end, angle});
  m_next.pushBack(-1);
  m_inOrderValid = false;

  // First entry of m_lowest with a start below the new one (their starts fall; a NaN start is
  // below nothing and never enters m_lowest).
  int lo = 0, hi = m_lowest.getSize();
  while (lo < hi) {
    const int mid = (lo + hi) / 2;
    if (m_added[m_lowest[mid]].m_start < start)
      hi = mid;
    else
      lo = mid + 1;
  }
  if (lo < m_lowest.getSize()) {
    const int before = m_lowest[lo];
    m_next[added] = m_next[before];
    m_next[before] = added;
    if (m_tail == before) m_tail = added;
    return;
  }
  if (m_head < 0)
    m_head = added;
  else
    m_next[m_tail] = added;
  m_tail = added;
  if (!(start != start) && (m_lowest.isEmpty() || start < m_added[m_lowest.back()].m_start))
    m_lowest.pushBack(added);
}

const hkArray<EdgeAngleInterval>& EdgeAngleAccumulator::intervals() {
  if (!m_inOrderValid) {
    m_inOrder.clear();
    m_inOrder.reserveExactly(m_added.getSize());
    for (int i = m_head; i >= 0; i = m_next[i]) m_inOrder.pushBack(m_added[i]);
    m_inOrderValid = true;
  }
  return m_inOrder;
}

void EdgeAngleAccumulator::relink() {
  m_added = m_inOrder;
  const int n = m_added.getSize();
  m_next.setSize(n);
  m_lowest.clear();
  for (int i = 0; i < n; ++i) {
    m_next[i] = i + 1 < n ? i + 1 : -1;
    const float start = m_added[i].m_start;
    if (!(start != start) && (m_lowest.isEmpty() || start < m_added[m_lowest.back()].m_start))
      m_lowest.pushBack(i);
  }
  m_head = n > 0 ? 0 : -1;
  m_tail = n - 1;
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
  intervals();
  const int n = m_inOrder.getSize();
  if (n == 0) return m_defaultAngle;
  if (n > 1) {
    sortByAngle(m_inOrder.begin(), 0, n - 1);
    relink();  // later additions see the sorted list
  }

  int first = 0;
  while (first < n) {
    const float groupAngle = m_inOrder[first].m_angle;
    float coverage = 0.0f;
    int next = first;
    // The opening interval always belongs to its group (also when its angle is not a number).
    do {
      const EdgeAngleInterval& iv = m_inOrder[next];
      coverage = float(double(coverage) + (double(iv.m_end) - double(iv.m_start)));
      ++next;
    } while (next < n && double(m_inOrder[next].m_angle) - groupAngle < double(kGroupAngleTolerance));
    if (coverage < 0.0f) coverage = 0.0f;
    if (coverage > 1.0f) coverage = 1.0f;
    // Groups come in ascending angle, so the first one that covers enough is the smallest.
    if (coverage >= kMinimumCoverage) return groupAngle;
    first = next;
  }
  return 0.0f;
}
