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
    BAD_VERTEX,      // a vertex line without three numbers that can be read
  };

  // Face lines left out, by the first fault found in each.
  struct DroppedFaces {
    int fewCorners = 0;    // fewer than three corners
    int notNumber = 0;     // a corner that does not start with a number
    int belowOne = 0;      // a corner of 0 or below: numbers start at 1, relative ones are not read
    int outsideBlock = 0;  // a corner that names no vertex of its face block
    int firstLine = 0;     // 1-based line of the first one

    int total() const { return fewCorners + notNumber + belowOne + outsideBlock; }
    // "2 with fewer than three corners, 1 with ...": each kind of fault with its count.
    std::string describe() const;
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
  // The three coordinates of a vertex line's text. Where scanCoordinates reads three, its values;
  // otherwise each of the first three words is read from its start as "%f" reads it, so that "7abc"
  // gives 7. False, with `out` unchanged, when a line has fewer than three words that start so.
  static bool readCoordinates(const char* text, float out[3], bool plainDecimalPoint);
  // Whether the C locale's decimal point is '.'.
  static bool decimalPointIsPlain();

  std::vector<hkGeometry>& geometries() { return geometries_; }
  // Face lines left out, by their faults.
  const DroppedFaces& droppedFaces() const { return dropped_; }
  int failedLine() const { return failedLine_; }
  // What the stream held, for saying why it gave no geometry.
  int lineCount() const { return lineCount_; }
  int vertexLines() const { return vertexLines_; }
  int faceLines() const { return faceLines_; }

 private:
  void endFaceBlock();
  Status readVertex(const char* text);
  void readFace(const char* text);
  void dropFace(int& kind);
  void readMaterial(const char* name);

  const VennatMaterialList* materials_;
  std::vector<hkGeometry> geometries_;
  hkGeometry current_;
  int64_t vertexOffset_ = 1;
  uint32_t material_ = 0;
  bool inFaces_ = false;
  bool plainDecimalPoint_ = false;
  DroppedFaces dropped_;
  int failedLine_ = 0;
  int lineCount_ = 0;
  int vertexLines_ = 0;
  int faceLines_ = 0;
};

}  // namespace Vennatrope
