#pragma once
// Value types of the object API.

#include <cstdint>

namespace nif {

struct Vector3 {
  float x = 0, y = 0, z = 0;
  Vector3() = default;
  Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  // Component-wise scaling, each product rounded to a 32-bit float.
  Vector3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  Vector3 operator*(float s) const { return Vector3(*this) *= s; }
  bool operator==(const Vector3& o) const { return x == o.x && y == o.y && z == o.z; }
  bool operator!=(const Vector3& o) const { return !(*this == o); }
};

struct Vector4 {
  float x = 0, y = 0, z = 0, w = 0;
  Vector4() = default;
  Vector4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  bool operator==(const Vector4& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
  bool operator!=(const Vector4& o) const { return !(*this == o); }
};

// Stored as x y z w.
struct Quaternion {
  float x = 0, y = 0, z = 0, w = 1;
  Quaternion() = default;
  Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
  bool operator==(const Quaternion& o) const { return x == o.x && y == o.y && z == o.z && w == o.w; }
};

struct Triangle {
  uint16_t v1 = 0, v2 = 0, v3 = 0;
  Triangle() = default;
  Triangle(uint16_t a, uint16_t b, uint16_t c) : v1(a), v2(b), v3(c) {}
  bool operator==(const Triangle& o) const { return v1 == o.v1 && v2 == o.v2 && v3 == o.v3; }
};

// A rotation as the file stores it: rows[i][j] is stored float 3i+j. Applied to row vectors:
// p' = p · R.
struct Matrix33 {
  float rows[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  static Matrix33 Identity() { return Matrix33(); }
  bool operator==(const Matrix33& o) const;
};

// 4x4 float matrix, row-vector convention, translation in the fourth row.
struct Matrix44 {
  float rows[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
  Matrix44() = default;
  // Rotation rows scaled by `scale` (each element rounded to a float), translation below:
  // a point p maps to (p · scale) · R + T.
  Matrix44(const Vector3& translation, const Matrix33& rotation, float scale);
  static Matrix44 Identity() { return Matrix44(); }
  // Point transform x' = x·m00 + y·m10 + z·m20 + m30 (likewise y', z'), each formed in double
  // precision and rounded once to a float.
  Vector3 operator*(const Vector3& p) const;
  // Product A·B (apply A, then B), each element formed in double and rounded once.
  Matrix44 operator*(const Matrix44& b) const;
  bool operator==(const Matrix44& o) const;
};

}  // namespace nif
