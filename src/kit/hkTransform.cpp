/*
 * Implements a rotation stored as three columns and a transform of rotation plus translation built
 * on it; each lane is summed in double and rounded to float once. setMul gives the transform that
 * applies b first and then a, and setMulInverseMul gives the inverse of a applied after b, taking
 * the transpose of a's rotation as its inverse, which holds for orthonormal rotations.
 */
#include "kit/hkTransform.h"

void hkRotation::setIdentity() {
  m_col0.set(1, 0, 0, 0);
  m_col1.set(0, 1, 0, 0);
  m_col2.set(0, 0, 1, 0);
}

void hkRotation::multiplyVector(const hkVector4& v, hkVector4& out) const {
  const double a = v.x, b = v.y, c = v.z;
  out.set(
      float(m_col0.x * a + m_col1.x * b + m_col2.x * c), float(m_col0.y * a + m_col1.y * b + m_col2.y * c),
      float(m_col0.z * a + m_col1.z * b + m_col2.z * c), float(m_col0.w * a + m_col1.w * b + m_col2.w * c));
}

void hkRotation::multiplyVectorTransposed(const hkVector4& v, hkVector4& out) const {
  const double a = v.x, b = v.y, c = v.z;
  out.set(float(m_col0.x * a + m_col0.y * b + m_col0.z * c),
          float(m_col1.x * a + m_col1.y * b + m_col1.z * c),
          float(m_col2.x * a + m_col2.y * b + m_col2.z * c), 0.0f);
}

const hkTransform& hkTransform::getIdentity() {
  static const hkTransform identity;
  return identity;
}

void hkTransform::setIdentity() {
  m_rotation.setIdentity();
  m_translation.setZero();
}

void hkTransform::setMulInverseMul(const hkTransform& a, const hkTransform& b) {
  // The result is built in a local first, so this may be a or b.
  hkTransform r;
  for (int i = 0; i < 3; ++i) {
    hkVector4 col;
    // Column i of the result is a's transposed rotation applied to column i of b.
    a.m_rotation.multiplyVectorTransposed(b.m_rotation.getColumn(i), col);
    r.m_rotation.getColumn(i) = col;
  }
  hkVector4 d;
  d.setSub(b.m_translation, a.m_translation);
  // The translation is the transpose of a's rotation applied to b's translation minus a's.
  a.m_rotation.multiplyVectorTransposed(d, r.m_translation);
  *this = r;
}

void hkTransform::setMul(const hkTransform& a, const hkTransform& b) {
  hkTransform r;
  for (int i = 0; i < 3; ++i) {
    hkVector4 col;
    a.m_rotation.multiplyVector(b.m_rotation.getColumn(i), col);
    // multiplyVector carries the w lanes of a's columns, so each column's w is forced to 0 here.
    col.w = 0.0f;
    r.m_rotation.getColumn(i) = col;
  }
  r.m_translation = a.transformPosition(b.m_translation);
  *this = r;
}

hkVector4 hkTransform::transformPosition(const hkVector4& p) const {
  const double a = p.x, b = p.y, c = p.z;
  const hkVector4& c0 = m_rotation.m_col0;
  const hkVector4& c1 = m_rotation.m_col1;
  const hkVector4& c2 = m_rotation.m_col2;
  return hkVector4(float(c0.x * a + c1.x * b + c2.x * c + m_translation.x),
                   float(c0.y * a + c1.y * b + c2.y * c + m_translation.y),
                   float(c0.z * a + c1.z * b + c2.z * c + m_translation.z), 0.0f);
}

hkVector4 hkTransform::rotateDirection(const hkVector4& d) const {
  hkVector4 out;
  m_rotation.multiplyVector(d, out);
  out.w = 0.0f;
  return out;
}

void hkTransform::get4x4ColumnMajor(float* m) const {
  for (int c = 0; c < 3; ++c) {
    const hkVector4& col = m_rotation.getColumn(c);
    m[4 * c + 0] = col.x;
    m[4 * c + 1] = col.y;
    m[4 * c + 2] = col.z;
    m[4 * c + 3] = col.w;
  }
  m[12] = m_translation.x;
  m[13] = m_translation.y;
  m[14] = m_translation.z;
  // The fourth entry is always 1, whatever the translation's w; entries 3, 7 and 11 take the w
  // lanes of the rotation columns.
  m[15] = 1.0f;
}
