#pragma once

#include "kit/hkCheck.h"
#include "kit/hkMath.h"

// Four floats x, y, z, w. Every operation carries w along unless it says otherwise; each lane is
// formed in double precision and rounded to float once when stored.
class alignas(16) hkVector4 {
 public:
  float x = 0.0f, y = 0.0f, z = 0.0f, w = 0.0f;

  hkVector4() = default;
  hkVector4(float x_, float y_, float z_, float w_ = 0.0f) : x(x_), y(y_), z(z_), w(w_) {}

  float& operator()(int i) {
    HK_CHECK(i >= 0 && i < 4);
    return (&x)[i];
  }
  float operator()(int i) const {
    HK_CHECK(i >= 0 && i < 4);
    return (&x)[i];
  }

  void set(float x_, float y_, float z_, float w_ = 0.0f) {
    x = x_;
    y = y_;
    z = z_;
    w = w_;
  }
  void setAll(float v) { x = y = z = w = v; }
  void setZero() { setAll(0.0f); }

  void setAdd(const hkVector4& a, const hkVector4& b) { set(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w); }
  void setSub(const hkVector4& a, const hkVector4& b) { set(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
  void setMul(const hkVector4& a, const hkVector4& b) { set(a.x * b.x, a.y * b.y, a.z * b.z, a.w * b.w); }
  void setMul(const hkVector4& a, float s) { set(a.x * s, a.y * s, a.z * s, a.w * s); }
  // a + b * s, each lane rounded once.
  void setAddMul(const hkVector4& a, const hkVector4& b, float s) {
    const double d = s;
    set(float(a.x + b.x * d), float(a.y + b.y * d), float(a.z + b.z * d), float(a.w + b.w * d));
  }
  // a - b * s, each lane rounded once.
  void setSubMul(const hkVector4& a, const hkVector4& b, float s) {
    const double d = s;
    set(float(a.x - b.x * d), float(a.y - b.y * d), float(a.z - b.z * d), float(a.w - b.w * d));
  }
  void add(const hkVector4& a) { setAdd(*this, a); }
  void sub(const hkVector4& a) { setSub(*this, a); }
  void mul(const hkVector4& a) { setMul(*this, a); }
  void mul(float s) { setMul(*this, s); }
  void addMul(const hkVector4& a, float s) { setAddMul(*this, a, s); }
  void subMul(const hkVector4& a, float s) { setSubMul(*this, a, s); }
  void setNeg(const hkVector4& a) { set(-a.x, -a.y, -a.z, -a.w); }
  void setAbs(const hkVector4& a) {
    set(hkMath::fabs(a.x), hkMath::fabs(a.y), hkMath::fabs(a.z), hkMath::fabs(a.w));
  }
  // Lane-wise minimum and maximum; a NaN lane of b never replaces a's value.
  void setMin(const hkVector4& a, const hkVector4& b) {
    set(b.x < a.x ? b.x : a.x, b.y < a.y ? b.y : a.y, b.z < a.z ? b.z : a.z, b.w < a.w ? b.w : a.w);
  }
  void setMax(const hkVector4& a, const hkVector4& b) {
    set(b.x > a.x ? b.x : a.x, b.y > a.y ? b.y : a.y, b.z > a.z ? b.z : a.z, b.w > a.w ? b.w : a.w);
  }

  // Cross product over x, y, z; w becomes 0.
  void setCross(const hkVector4& a, const hkVector4& b) {
    set(float(double(a.y) * b.z - double(a.z) * b.y), float(double(a.z) * b.x - double(a.x) * b.z),
        float(double(a.x) * b.y - double(a.y) * b.x), 0.0f);
  }

  float dot3(const hkVector4& a) const { return float(double(x) * a.x + double(y) * a.y + double(z) * a.z); }
  float dot4(const hkVector4& a) const {
    return float(double(x) * a.x + double(y) * a.y + double(z) * a.z + double(w) * a.w);
  }
  float lengthSquared3() const { return dot3(*this); }
  // Square root of the float squared length, taken in double precision.
  float length3() const { return hkMath::sqrt(lengthSquared3()); }
  // Scales x, y, z (and w) by float(1 / length); a vector of squared length 0 stays as it is.
  void normalize3() {
    float q = lengthSquared3();
    if (q == 0.0f) return;
    mul(float(1.0 / double(hkMath::sqrt(q))));
  }

  // Exact equality of all four lanes.
  bool equals4(const hkVector4& a) const { return x == a.x && y == a.y && z == a.z && w == a.w; }
  bool equals3(const hkVector4& a) const { return x == a.x && y == a.y && z == a.z; }
};
