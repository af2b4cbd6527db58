#pragma once

#include <cstdint>
#include <vector>

#include "nif/Types.h"
#include "nif/bhkRefObject.h"

namespace nif {

class bhkBvTreeShape : public bhkShape {
 public:
  Ref<bhkShape> GetShape() const;
  void SetShape(bhkShape* shape);

 protected:
  explicit bhkBvTreeShape(const Type& t) : bhkShape(t) {}
  friend struct detail::Factory;
};

// A shape with MOPP byte code over its child shape.
//
// The code accessors use the classic view of the block's tail: "MOPP Data Size" n, then
// "MOPP Data" = the n bytes from offset 40 (the build-type byte followed by the first n-1
// code bytes), then one more byte (the classic "Unknown Byte 1", the code's last byte).
class bhkMoppBvTreeShape : public bhkBvTreeShape {
 public:
  bhkMoppBvTreeShape();

  Vector3 GetMoppOrigin() const;
  void SetMoppOrigin(const Vector3& origin);
  float GetMoppScale() const;
  void SetMoppScale(float scale);
  // The n "MOPP Data" bytes of the classic view.
  std::vector<uint8_t> GetMoppCode() const;
  // Stores `bytes` as "MOPP Data" and sets "MOPP Data Size" to their count; the byte after
  // them keeps its value.
  void SetMoppCode(const std::vector<uint8_t>& bytes);

 protected:
  explicit bhkMoppBvTreeShape(const Type& t) : bhkBvTreeShape(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
