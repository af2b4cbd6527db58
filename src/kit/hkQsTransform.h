#pragma once

#include "kit/hkTransform.h"
#include "kit/hkVector4.h"

// Unit quaternion stored as (x, y, z, w); w is the real part.
class hkQuaternion {
 public:
  hkVector4 m_vec{0, 0, 0, 1};

  void setIdentity() { m_vec.set(0, 0, 0, 1); }
  float getReal() const { return m_vec.w; }
  // Rotates v in all four lanes: 2 * ((w*w - 0.5) * v + (q.xyz . v.xyz) * q + w * (q.xyz x v.xyz)),
  // each lane formed in double and rounded once. The identity leaves every lane as it is.
  void rotate(const hkVector4& v, hkVector4& out) const;
  // Quaternion of a pure rotation matrix.
  void setFromRotation(const hkRotation& r);
};

// Transform with translation, rotation and scale, applied as translation + rotate(scale * p).
class hkQsTransform {
 public:
  hkVector4 m_translation{0, 0, 0, 1};
  hkQuaternion m_rotation;
  hkVector4 m_scale{1, 1, 1, 0};

  // Identity: translation (0, 0, 0, 1), rotation (0, 0, 0, 1), scale (1, 1, 1, 0).
  void setIdentity();
  // Decomposes a column-major 4x4 matrix: the translation takes the fourth column with its w, the
  // scale the lengths of the first three columns (w 0), the rotation what remains.
  void set4x4ColumnMajor(const float* m);
  void setFromTransform(const hkTransform& t);

  // A point in all four lanes; the identity leaves x, y, z and gives w 1.
  hkVector4 transformPoint(const hkVector4& p) const;
};
