#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <vector>

#include "kit/hkGeometry.h"

namespace Vennatrope {

class VennatMaterialList;

// Reads the triangles of an OBJ text: "v ", "f " and "usemtl " lines in any letter case. Every run
// of face lines becomes one geometry holding the vertices read since the previous run; face indices
// are rebased onto those vertices. Vertices are scaled to physics units.
class ObjGeometryReader {
 public:
  enum Status {
    READ_OK,
    LINE_TOO_LONG,   // a line of more than MAX_LINE_LENGTH characters
    BAD_COORDINATE,  // a vertex coordinate that is not finite or too large for the builder
  };

  static constexpr int MAX_LINE_LENGTH = 999;

  // `materials` may be null: every face then takes the default material.
  explicit ObjGeometryReader(const VennatMaterialList* materials) : materials_(materials) {}

  // Reads the whole stream. On READ_OK geometries() holds one entry per face block; otherwise it is
  // empty and failedLine() names the offending line (1-based).
  Status read(std::istream& in);

  // What std::sscanf(text, "%f %f %f", ...) does to `out`, and its result; plain decimal numbers
  // are read without it where `plainDecimalPoint` (decimalPointIsPlain()) holds.
  static int scanCoordinates(const char* text, float out[3], bool plainDecimalPoint);
  // Whether the C locale's decimal point is '.'.
  static bool decimalPointIsPlain();

  std::vector<hkGeometry>& geometries() { return geometries_; }
  // Faces left out because a corner names no vertex of their block or the line has fewer than three.
  int droppedFaces() const { return droppedFaces_; }
  int failedLine() const { return failedLine_; }

 private:
  void endFaceBlock();
  bool readVertex(const char* text);
  void readFace(const char* text);
  void readMaterial(const char* name);

  const VennatMaterialList* materials_;
  std::vector<hkGeometry> geometries_;
  hkGeometry current_;
  int64_t vertexOffset_ = 1;
  uint32_t material_ = 0;
  bool inFaces_ = false;
  bool plainDecimalPoint_ = false;
  float last_[3] = {0.0f, 0.0f, 0.0f};
  int droppedFaces_ = 0;
  int failedLine_ = 0;
};

}  // namespace Vennatrope
