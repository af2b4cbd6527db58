// Weights of the terms with which the splitter prices a cut.
#pragma once

struct MoppCostWeights {
  float m_splitWeight = 1.0f;
  float m_overlapWeight = 1.0f;
  float m_balanceWeight = 1.0f;
  float m_cutPositionWeight = 1.0f;
  float m_keySpanWeight = 1.0f;
  float m_shallowExtentClamp = 0.5f;
};
