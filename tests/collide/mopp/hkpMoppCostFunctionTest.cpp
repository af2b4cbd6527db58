/*
 * Checks the MOPP cost function's balance and cut-position terms for deep and shallow nodes after
 * initSweepState. It then checks how the weights scale those terms and how the sweep state's
 * inverse extent and inverse count are set.
 */
#include <gtest/gtest.h>

#include <limits>

#include "collide/mopp/hkpMoppCostFunction.h"

namespace {

enum Term { BALANCE, RIGHT_CUT, LEFT_CUT };

// 3t + 2.9s + 1500u for e = 0.5 and e = -0.25 (s = e², t = s², u = t²), all exact but the 2.9.
const float kHalf = float(3 * 0.0625 + double(2.9f) * 0.25 + 1500 * 0.00390625);
// Both constants are summed in double and rounded to float once. The tests compare with EXPECT_EQ,
// so the function's float result must round to the same value.
const float kQuarter = float(3 * 0.00390625 + double(2.9f) * 0.0625 + 1500 * 1.52587890625e-05);

TEST(hkpMoppCostFunction, TermsForDeepAndShallowNodes) {
  struct Case {
    const char* name;
    int depth;  // rootBits is 3: depths 0 to 2 are shallow
    float extMin, extMax;
    Term term;
    float a, b;  // counts for the balance, the value for the cut terms
    float expected;
  } cases[] = {
      {"deep balance is x^8", 5, 0, 2, BALANCE, 3, 1, 0.00390625f},
      {"deep balance of equal halves", 5, 0, 2, BALANCE, 2, 2, 0.0f},
      {"shallow balance ignores imbalance below 75%", 0, 0, 2, BALANCE, 3, 1, 0.0f},
      {"shallow balance of a one-sided cut", 0, 0, 2, BALANCE, 4, 0, 5.0625f},
      {"deep right cut above the middle", 5, 0, 2, RIGHT_CUT, 2, 0, kHalf},
      {"deep right cut below the middle is free", 5, 0, 2, RIGHT_CUT, 0.5f, 0, 0.0f},
      {"deep left cut below the middle", 5, 0, 2, LEFT_CUT, 0.5f, 0, kQuarter},
      {"deep left cut above the middle is free", 5, 0, 2, LEFT_CUT, 2, 0, 0.0f},
      // Shallow scale 1 / (1.5 + min(1.5, 0.5)) = 0.5, where the deep one would be 1 / 1.5.
      {"shallow right cut uses the clamped width", 2, 0, 1.5f, RIGHT_CUT, 1.75f, 0, kHalf},
      {"shallow cut at the middle of an empty extent", 0, 3, 3, RIGHT_CUT, 3, 0, 0.0f},
      {"shallow cut off an empty extent", 0, 3, 3, RIGHT_CUT, 3.5f, 0,
       std::numeric_limits<float>::infinity()},
  };
  const hkpMoppCostFunction cost{MoppCostWeights()};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MoppSweepState state;
    // The arguments after the state are the depth, a rootBits of 3, the extent and a count of 4.
    // The expected values match a cut error of (value − middle) / width. For example, a right cut
    // at 2 in [0, 2] gives (2 − 1) / 2 = 0.5, and a left cut at 0.5 gives −0.25. A deep balance of
    // 3 and 1 gives ((3 − 1) / 4)^8.
    cost.initSweepState(state, c.depth, 3, c.extMin, c.extMax, 4);
    float value = 0.0f;
    switch (c.term) {
      case BALANCE:
        value = cost.balanceTerm(state, int(c.a), int(c.b));
        break;
      case RIGHT_CUT:
        value = cost.rightCutTerm(state, c.a);
        break;
      case LEFT_CUT:
        value = cost.leftCutTerm(state, c.a);
        break;
    }
    EXPECT_EQ(value, c.expected);
  }
}

TEST(hkpMoppCostFunction, WeightsScaleTheirTermsAndTinyExtentsUseUnitScale) {
  MoppCostWeights weights;
  weights.m_balanceWeight = 2.0f;
  weights.m_cutPositionWeight = 3.0f;
  const hkpMoppCostFunction cost(weights);
  MoppSweepState state;
  cost.initSweepState(state, 5, 3, 0, 2, 4);
  // A balance weight of 2 doubles the unweighted 0.00390625 to 0.0078125, and a cut weight of 3
  // triples kHalf.
  EXPECT_EQ(cost.balanceTerm(state, 3, 1), 0.0078125f);
  EXPECT_EQ(cost.rightCutTerm(state, 2), float(double(kHalf) * 3));

  // An extent of 0.0005 gets unit scale (invExtent 1), while an extent of 0.25 gives 1 / 0.25 = 4.
  // A count of 3 gives an invCount of 1/3.
  cost.initSweepState(state, 5, 3, 1.0f, 1.0005f, 3);
  EXPECT_EQ(state.invExtent, 1.0f);
  EXPECT_EQ(state.invCount, float(1.0 / 3));
  cost.initSweepState(state, 5, 3, 1.0f, 1.25f, 3);
  EXPECT_EQ(state.invExtent, 4.0f);
}

}  // namespace
