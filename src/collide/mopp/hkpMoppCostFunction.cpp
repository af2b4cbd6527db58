/*
 * Prices a candidate cut from a few penalty terms. initSweepState works out each sweep's constants
 * once: inverse extent and count, midpoint and cut scale. balanceTerm, rightCutTerm and
 * leftCutTerm then read only that state and the weights. Intermediates are formed in double and
 * rounded back to float at fixed points, so results follow that rounding order.
 */
#include "collide/mopp/hkpMoppCostFunction.h"

#include <cstdlib>

#include "kit/hkMath.h"

namespace {
// Scale of the shallow cut terms over an empty extent: bit pattern 0x7DCCCCBF.
constexpr float kEmptyExtentScale = 3.4028202e37f;
}  // namespace

hkpMoppCostFunction::hkpMoppCostFunction(const MoppCostWeights& weights) : m_weights(weights) {}

void hkpMoppCostFunction::initSweepState(MoppSweepState& state, int depth, int rootBits, float extMin,
                                         float extMax, int count) const {
  state.depth = depth;
  state.rootBits = rootBits;
  state.count = count;
  state.extMin = extMin;
  state.extMax = extMax;
  const float width = float(double(extMax) - double(extMin));
  // Extents under 0.001 take an inverse of 1 instead of a huge value.
  state.invExtent = width < 0.001f ? 1.0f : float(1.0 / double(width));
  state.invCount = float(1.0 / double(count));
  state.shallow = depth < rootBits;
  state.mid = float((double(extMax) + double(extMin)) * 0.5);
  if (state.shallow) {
    // The shallow scale divides by the width plus the width clamped to m_shallowExtentClamp: width
    // 10 and clamp 4 give f = 14 and cutScale 1/14.
    const double f = double(width) + double(hkMath::min2(width, m_weights.m_shallowExtentClamp));
    // A non-positive sum takes kEmptyExtentScale instead of dividing by zero.
    state.cutScale = f > 0.0 ? float(1.0 / f) : kEmptyExtentScale;
  } else {
    state.cutScale = state.invExtent;
  }
}

float hkpMoppCostFunction::balanceTerm(const MoppSweepState& state, int leftCount, int rightCount) const {
  const float diff = float(std::abs(leftCount - rightCount));
  const float x = float(double(diff) * double(state.invCount));
  float q;
  if (state.shallow) {
    // Shallow nodes tolerate imbalance: x is the count difference as a fraction of count, and up
    // to 0.75 costs nothing. For example, 10 against 90 of 100 gives x = 0.8 and q = 0.3.
    q = float(double(float(double(x) - 0.75)) * 6.0);
    if (q < 0.0f) return 0.0f;
  } else {
    // Deeper nodes square x, so with the fourth power below the penalty grows as x to the eighth.
    q = float(double(x) * double(x));
  }
  const double q2 = double(q) * double(q);
  return float(double(float(q2 * q2)) * double(m_weights.m_balanceWeight));
}

float hkpMoppCostFunction::rightCutTerm(const MoppSweepState& state, float plane) const {
  const float d = float(double(plane) - double(state.mid));
  const float e = float(double(state.cutScale) * double(d));
  // Only planes above the midpoint are penalised; e is their scaled distance from it.
  if (e < 0.0f) return 0.0f;
  return cutPositionTerm(e);
}

float hkpMoppCostFunction::leftCutTerm(const MoppSweepState& state, float cutMax) const {
  const float d = float(double(cutMax) - double(state.mid));
  const float e = float(double(state.cutScale) * double(d));
  // Mirror of rightCutTerm: only bounds below the midpoint cost anything.
  if (e > 0.0f) return 0.0f;
  return cutPositionTerm(e);
}

float hkpMoppCostFunction::cutPositionTerm(double e) const {
  const float s = float(e * e);
  const float t = float(double(s) * double(s));
  const float u = float(double(t) * double(t));
  // For e = 0.5: s = 0.25, t = 0.0625, u ≈ 0.0039, so sum ≈ 0.1875 + 0.725 + 5.86 ≈ 6.77 before
  // the weight.
  const double sum = 3.0 * double(t) + double(2.9f) * double(s) + 1500.0 * double(u);
  return float(double(float(sum)) * double(m_weights.m_cutPositionWeight));
}
