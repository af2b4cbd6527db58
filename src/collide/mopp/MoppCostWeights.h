// Weights of the terms with which the splitter prices a cut; the cheapest cut wins. Each weight is
// a plain factor (>= 0; 0 switches its term off). "Near the root" means at a depth below the bit
// length of the triangle count.
#pragma once

struct MoppCostWeights {
  // Duplication: 5 x the straddling triangles the cut copies into both children / the node's
  // count. Raising it avoids copies (shorter code) at the price of overlapping children.
  float m_splitWeight = 1.0f;
  // Overlap: how far the children overlap along the cut direction / the node's extent. Raising it
  // gives children that overlap less (fewer false hits) at the price of more copies or worse balance.
  float m_overlapWeight = 1.0f;
  // Balance: x = |lower - upper| / count, priced x^8, near the root only past 3/4 as
  // ((x - 0.75) x 6)^4. Raising it gives a more even tree (fewer steps per query) at the price of
  // looser cuts.
  float m_balanceWeight = 1.0f;
  // Cut position: how far the upper child's lower bound lies above, and the lower child's upper
  // bound below, the middle of the node's extent. Raising it keeps cuts near the middle at the
  // price of cutting through crowded places.
  float m_cutPositionWeight = 1.0f;
  // Key span: a bonus of 0.03 x this weight at a sweep position whose triangles so far span fewer
  // than 16 shape keys. Raising it favours runs of close keys (shorter terminals) over the geometry.
  float m_keySpanWeight = 1.0f;
  // World units, >= 0: near the root the cut-position terms measure offsets against the extent
  // plus the smaller of the extent and this clamp, not the extent alone. Raising it makes
  // off-centre cuts of nodes wider than the clamp cheaper near the root.
  float m_shallowExtentClamp = 0.5f;
};
