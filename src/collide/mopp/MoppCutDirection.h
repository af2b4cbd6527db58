// Directions along which the splitter may cut, with the cost of each.
#pragma once

#include "kit/hkBaseTypes.h"
#include "kit/hkVector4.h"

struct MoppCutDirection {
  static constexpr int TABLE_SIZE = 13;

  hkVector4 m_normal;  // normalised in single precision, w 0
  float m_cost;
  hkInt32 m_index;

  // The three axes (cost 0), the six two-axis diagonals and the four three-axis diagonals, in
  // table order (not the order of the split-direction codes).
  static void fillTable(MoppCutDirection (&table)[TABLE_SIZE]);

  // s = f32(x² + y² + z²), k = f32(1 / f32(√s)) (0 for s = 0), each component f32(c × k).
  static hkVector4 normalized(const hkVector4& v);
};
