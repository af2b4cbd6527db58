/*
 * Builds the 13-entry table of cut directions from fixed rows, each normalised in single precision
 * with its cost and table index.
 */
#include "collide/mopp/MoppCutDirection.h"

#include <cmath>

hkVector4 MoppCutDirection::normalized(const hkVector4& v) {
  const double x = v.x, y = v.y, z = v.z;
  const float s = float(x * x + y * y + z * z);
  // A zero vector stays zero instead of dividing by zero; for (1, 1, 0), s = 2 and k = f32(1 /
  // f32(√2)).
  const float k = s == 0.0f ? 0.0f : float(1.0 / double(float(std::sqrt(double(s)))));
  return hkVector4(float(x * k), float(y * k), float(z * k), float(double(v.w) * k));
}

void MoppCutDirection::fillTable(MoppCutDirection (&table)[TABLE_SIZE]) {
  struct Row {
    float x, y, z, cost;
  };
  static const Row rows[TABLE_SIZE] = {
      {1, 0, 0, 0.0f},   {0, 1, 0, 0.0f},   {0, 0, 1, 0.0f},    {0, 1, 1, 0.2f},   {1, 0, 1, 0.2f},
      {1, 1, 0, 0.2f},   {0, 1, -1, 0.25f}, {1, 0, -1, 0.25f},  {1, -1, 0, 0.25f}, {1, 1, 1, 0.3f},
      {1, 1, -1, 0.32f}, {1, -1, 1, 0.32f}, {1, -1, -1, 0.34f},
  };
  for (int i = 0; i < TABLE_SIZE; ++i) {
    table[i].m_normal = normalized(hkVector4(rows[i].x, rows[i].y, rows[i].z, 0.0f));
    table[i].m_cost = rows[i].cost;
    table[i].m_index = i;
  }
}
