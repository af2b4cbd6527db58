#pragma once

#include "kit/hkCheck.h"
#include "kit/hkVector4.h"

// 3x3 rotation stored as three column vectors of four floats.
class hkRotation {
 public:
  hkVector4 m_col0{1, 0, 0, 0}, m_col1{0, 1, 0, 0}, m_col2{0, 0, 1, 0};

  hkVector4& getColumn(int i) {
    HK_CHECK(i >= 0 && i < 3);
    return (&m_col0)[i];
  }
  const hkVector4& getColumn(int i) const {
    HK_CHECK(i >= 0 && i < 3);
    return (&m_col0)[i];
  }
  float operator()(int row, int col) const { return getColumn(col)(row); }
  float& operator()(int row, int col) { return getColumn(col)(row); }

  void setIdentity();
  // R * v over x, y, z (each lane summed in double, rounded once); the w lane is the same sum over
  // the columns' w lanes.
  void multiplyVector(const hkVector4& v, hkVector4& out) const;
  // transpose(R) * v over x, y, z; w becomes 0.
  void multiplyVectorTransposed(const hkVector4& v, hkVector4& out) const;
};

// Rigid transform: rotation columns and a translation.
class hkTransform {
 public:
  hkRotation m_rotation;
  hkVector4 m_translation;

  static const hkTransform& getIdentity();

  const hkRotation& getRotation() const { return m_rotation; }
  hkRotation& getRotation() { return m_rotation; }
  const hkVector4& getTranslation() const { return m_translation; }
  hkVector4& getTranslation() { return m_translation; }
  hkVector4& getColumn(int i) {
    HK_CHECK(i >= 0 && i < 4);
    return i < 3 ? m_rotation.getColumn(i) : m_translation;
  }
  const hkVector4& getColumn(int i) const {
    HK_CHECK(i >= 0 && i < 4);
    return i < 3 ? m_rotation.getColumn(i) : m_translation;
  }

  void setIdentity();
  // this = inverse(a) * b for rigid transforms (a's rotation is inverted by transposing).
  void setMulInverseMul(const hkTransform& a, const hkTransform& b);
  // this = a * b.
  void setMul(const hkTransform& a, const hkTransform& b);

  // R * p + t over x, y, z; w = 0.
  hkVector4 transformPosition(const hkVector4& p) const;
  // R * d over x, y, z; w = 0.
  hkVector4 rotateDirection(const hkVector4& d) const;

  // Column-major 4x4: the three columns with w, then the translation with w 1.
  void get4x4ColumnMajor(float* m) const;
};
