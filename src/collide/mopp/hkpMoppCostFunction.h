// Prices a candidate cut of one node along one direction.
#pragma once

#include "collide/mopp/MoppCostWeights.h"
#include "kit/hkReferencedObject.h"

// What the terms read of the sweep in progress. Filled once per sweep by
// hkpMoppCostFunction::initSweepState; the terms themselves keep no state.
struct MoppSweepState {
  int depth = 0;
  int rootBits = 0;
  int count = 0;
  float extMin = 0.0f;
  float extMax = 0.0f;
  float invExtent = 1.0f;
  float invCount = 0.0f;
  // Derived once per sweep for the two cut-position terms.
  bool shallow = false;
  float mid = 0.0f;
  float cutScale = 0.0f;
};

class hkpMoppCostFunction : public hkReferencedObject {
 public:
  explicit hkpMoppCostFunction(const MoppCostWeights& weights);

  const MoppCostWeights& getWeights() const { return m_weights; }

  // Sets up the state of a sweep over count records whose extent along the direction is
  // [extMin, extMax]; nodes above rootBits levels use the shallow forms of the terms.
  void initSweepState(MoppSweepState& state, int depth, int rootBits, float extMin, float extMax,
                      int count) const;

  // Penalty for unequal children.
  float balanceTerm(const MoppSweepState& state, int leftCount, int rightCount) const;
  // Penalty for a lower bound of the upper child above the middle of the extent.
  float rightCutTerm(const MoppSweepState& state, float plane) const;
  // Penalty for an upper bound of the lower child below the middle of the extent.
  float leftCutTerm(const MoppSweepState& state, float cutMax) const;

 private:
  float cutPositionTerm(double e) const;

  MoppCostWeights m_weights;
};
