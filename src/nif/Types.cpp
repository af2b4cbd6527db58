/*
 * Out-of-line matrix operations: exact element-wise equality, building a scale-rotate-translate
 * transform, and point and matrix products that sum in double and round once to float.
 */
#include "nif/Types.h"

namespace nif {

// Floats compare with ==, so 0 equals -0 and any NaN element makes the matrices unequal.
bool Matrix33::operator==(const Matrix33& o) const {
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      if (rows[i][j] != o.rows[i][j]) return false;
  return true;
}

Matrix44::Matrix44(const Vector3& t, const Matrix33& r, float s) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) rows[i][j] = static_cast<float>(static_cast<double>(r.rows[i][j]) * s);
    // The fourth column stays 0 0 0 1, so products of such matrices keep translation in the fourth
    // row.
    rows[i][3] = 0;
  }
  rows[3][0] = t.x;
  rows[3][1] = t.y;
  rows[3][2] = t.z;
  rows[3][3] = 1;
}

Vector3 Matrix44::operator*(const Vector3& p) const {
  const double x = p.x, y = p.y, z = p.z;
  float out[3];
  for (int j = 0; j < 3; ++j)
    out[j] = static_cast<float>(x * rows[0][j] + y * rows[1][j] + z * rows[2][j] + rows[3][j]);
  return Vector3(out[0], out[1], out[2]);
}

Matrix44 Matrix44::operator*(const Matrix44& b) const {
  Matrix44 m;
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      double sum = 0;
      for (int k = 0; k < 4; ++k) sum += static_cast<double>(rows[i][k]) * b.rows[k][j];
      m.rows[i][j] = static_cast<float>(sum);
    }
  return m;
}

bool Matrix44::operator==(const Matrix44& o) const {
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j)
      if (rows[i][j] != o.rows[i][j]) return false;
  return true;
}

}  // namespace nif
