#pragma once

#include <cstdint>
#include <istream>
#include <string>
#include <unordered_map>
#include <vector>

#include "kit/hkGeometry.h"

namespace Vennatrope {

class VennatMaterialList;

// Reads the triangles of an OBJ text: "v", "f" and "usemtl" lines in any letter case, with any
// white space around the keyword and between numbers. Every run of face lines becomes one geometry
// holding the vertices read since the previous run, then the earlier vertices its faces name, in
// the order first named. Corners take OBJ numbering over the whole file (1 is the first vertex, -1
// the last one read); faces of more than three corners are split into triangles. Vertices are
// scaled to physics units.
class ObjGeometryReader {
 public:
  enum Status {
    READ_OK,
    LINE_TOO_LONG,   // a line of more than MAX_LINE_LENGTH characters
    BAD_COORDINATE,  // a vertex coordinate that is not finite or too large for the builder
    BAD_VERTEX,      // a vertex line without three numbers that can be read
    DECIMAL_COMMA,   // a vertex number followed by a comma and digits, as "100,75"
  };

  // Face lines left out, by the first fault found in each.
  struct DroppedFaces {
    int fewCorners = 0;  // fewer than three corners
    int notNumber = 0;   // a corner that does not start with a number
    int zero = 0;        // a corner of 0: numbers start at 1
    int noVertex = 0;    // a corner that names no vertex read before the face
    int firstLine = 0;   // 1-based line of the first one

    int total() const { return fewCorners + notNumber + zero + noVertex; }
    // "2 with fewer than three corners, 1 with ...": each kind of fault with its count.
    std::string describe() const;
  };

  static constexpr int MAX_LINE_LENGTH = 999;

  // `materials` may be null: every face then takes the default material.
  explicit ObjGeometryReader(const VennatMaterialList* materials) : m_materials(materials) {}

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
  // The first of the first three words of `text` whose number, as "%f" reads it, is followed by a
  // comma and a digit ("100,75"), or "" when there is none.
  static std::string findDecimalComma(const char* text);
  // Whether the C locale's decimal point is '.'.
  static bool decimalPointIsPlain();

  std::vector<hkGeometry>& geometries() { return m_geometries; }
  // Face lines left out, by their faults.
  const DroppedFaces& droppedFaces() const { return m_dropped; }
  // Faces of four or more corners split into triangles.
  int splitFaces() const { return m_splitFaces; }
  int failedLine() const { return m_failedLine; }
  // The number written with a decimal comma, after DECIMAL_COMMA.
  const std::string& decimalCommaNumber() const { return m_decimalComma; }
  // What the stream held, for saying why it gave no geometry.
  int lineCount() const { return m_lineCount; }
  int vertexLines() const { return m_vertexLines; }
  int faceLines() const { return m_faceLines; }

 private:
  void endFaceBlock();
  Status readVertex(const char* text);
  void readFace(const char* text);
  void dropFace(int& kind);
  void readMaterial(const char* name);
  // The vertex of 0-based file number `number`, read before the current face.
  const hkVector4& vertexOfFile(int64_t number) const;
  // The current geometry's index for the vertex of 0-based file number `number`, taking it in
  // when it is an earlier block's.
  int localIndex(int64_t number);

  const VennatMaterialList* m_materials;
  std::vector<hkGeometry> m_geometries;
  // File number of each finished geometry's first own vertex; its own vertices run up to the next.
  std::vector<int64_t> m_firstVertices;
  hkGeometry m_current;
  int64_t m_firstVertex = 0;  // file number of m_current's first vertex
  int64_t m_vertexCount = 0;  // vertex lines read so far
  // Earlier blocks' vertices taken into m_current: file number to index.
  std::unordered_map<int64_t, int> m_taken;
  uint32_t m_material = 0;
  // The material of the last finished face block, taken up again when faces follow it with no
  // vertex or material line between.
  uint32_t m_blockMaterial = 0;
  bool m_materialCarried = false;
  bool m_inFaces = false;
  bool m_plainDecimalPoint = false;
  DroppedFaces m_dropped;
  int m_splitFaces = 0;
  int m_failedLine = 0;
  std::string m_decimalComma;
  int m_lineCount = 0;
  int m_vertexLines = 0;
  int m_faceLines = 0;
  // One face's corners, positions and triangles, kept to spare allocations.
  std::vector<int64_t> m_corners;
  std::vector<hkVector4> m_positions;
  std::vector<int> m_split;
};

}  // namespace Vennatrope
