/*
 * Implements the quaternion rotation, the rotation-matrix-to-quaternion conversion and the split
 * of a 4x4 matrix into translation, scale and rotation. set4x4ColumnMajor normalizes the three
 * columns to get the scales, flips the first axis for a mirror and hands the pure rotation to
 * setFromRotation; transformPoint then applies scale, rotation and translation in that order.
 */
#include "kit/hkQsTransform.h"

#include <cmath>

void hkQuaternion::rotate(const hkVector4& v, hkVector4& out) const {
  const double qx = m_vec.x, qy = m_vec.y, qz = m_vec.z, qw = m_vec.w;
  const double vx = v.x, vy = v.y, vz = v.z, vw = v.w;
  // For the identity k is 0.5 and q.xyz is zero, so each lane becomes 2 * 0.5 * v.
  const double k = qw * qw - 0.5;
  const double d = qx * vx + qy * vy + qz * vz;
  const double cx = qy * vz - qz * vy, cy = qz * vx - qx * vz, cz = qx * vy - qy * vx;
  out.set(float(2.0 * (k * vx + d * qx + qw * cx)), float(2.0 * (k * vy + d * qy + qw * cy)),
          float(2.0 * (k * vz + d * qz + qw * cz)), float(2.0 * (k * vw + d * qw)));
}

void hkQuaternion::setFromRotation(const hkRotation& r) {
  const double m00 = r(0, 0), m11 = r(1, 1), m22 = r(2, 2);
  const double trace = m00 + m11 + m22;
  double q[4];
  // The branch follows the largest of the trace and the diagonal entries, which keeps s away from
  // zero; the identity has trace 3, so s is 4 and q is (0, 0, 0, 1).
  if (trace > 0.0) {
    double s = std::sqrt(trace + 1.0) * 2.0;
    q[3] = 0.25 * s;
    q[0] = (r(2, 1) - r(1, 2)) / s;
    q[1] = (r(0, 2) - r(2, 0)) / s;
    q[2] = (r(1, 0) - r(0, 1)) / s;
  } else if (m00 > m11 && m00 > m22) {
    double s = std::sqrt(1.0 + m00 - m11 - m22) * 2.0;
    q[3] = (r(2, 1) - r(1, 2)) / s;
    q[0] = 0.25 * s;
    q[1] = (r(0, 1) + r(1, 0)) / s;
    q[2] = (r(0, 2) + r(2, 0)) / s;
  } else if (m11 > m22) {
    double s = std::sqrt(1.0 + m11 - m00 - m22) * 2.0;
    q[3] = (r(0, 2) - r(2, 0)) / s;
    q[0] = (r(0, 1) + r(1, 0)) / s;
    q[1] = 0.25 * s;
    q[2] = (r(1, 2) + r(2, 1)) / s;
  } else {
    double s = std::sqrt(1.0 + m22 - m00 - m11) * 2.0;
    q[3] = (r(1, 0) - r(0, 1)) / s;
    q[0] = (r(0, 2) + r(2, 0)) / s;
    q[1] = (r(1, 2) + r(2, 1)) / s;
    q[2] = 0.25 * s;
  }
  double len = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // NaN entries fail every comparison above, land in the last branch and give a NaN length, so
  // they end as the identity.
  if (!(len > 0.0) || !std::isfinite(len)) {
    setIdentity();
    return;
  }
  m_vec.set(float(q[0] / len), float(q[1] / len), float(q[2] / len), float(q[3] / len));
}

void hkQsTransform::setIdentity() {
  m_translation.set(0, 0, 0, 1);
  m_rotation.setIdentity();
  m_scale.set(1, 1, 1, 0);
}

void hkQsTransform::set4x4ColumnMajor(const float* m) {
  m_translation.set(m[12], m[13], m[14], m[15]);
  hkRotation rot;
  float scale[3];
  for (int c = 0; c < 3; ++c) {
    hkVector4 col(m[4 * c], m[4 * c + 1], m[4 * c + 2], 0.0f);
    scale[c] = col.length3();
    // A zero-length column stays zero and its scale stays 0.
    if (scale[c] > 0.0f) col.mul(float(1.0 / double(scale[c])));
    rot.getColumn(c) = col;
  }
  // A mirroring matrix keeps a proper rotation by flipping the first scale axis.
  hkVector4 cross;
  cross.setCross(rot.m_col1, rot.m_col2);
  // (col1 x col2) . col0 is the determinant of the normalized columns; it is negative for a
  // mirror.
  if (cross.dot3(rot.m_col0) < 0.0f) {
    scale[0] = -scale[0];
    rot.m_col0.setNeg(rot.m_col0);
  }
  m_scale.set(scale[0], scale[1], scale[2], 0.0f);
  m_rotation.setFromRotation(rot);
}

void hkQsTransform::setFromTransform(const hkTransform& t) {
  float m[16];
  t.get4x4ColumnMajor(m);
  set4x4ColumnMajor(m);
}

hkVector4 hkQsTransform::transformPoint(const hkVector4& p) const {
  hkVector4 scaled;
  // The lane-wise product takes w from the scale, whose w is 0.
  scaled.setMul(p, m_scale);
  hkVector4 rotated;
  m_rotation.rotate(scaled, rotated);
  hkVector4 out;
  out.setAdd(rotated, m_translation);
  return out;
}
