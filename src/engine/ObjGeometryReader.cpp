#include "engine/ObjGeometryReader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "engine/PolygonTriangulation.h"
#include "engine/VennatMaterialList.h"
#include "engine/VertexCheck.h"
#include "settings/DefaultMaterial.h"

namespace Vennatrope {

namespace {

// NIF units to physics units.
constexpr float OBJ_SCALE = 0.0143f;

enum class LineRead { LINE, TOO_LONG, END };

// One line without its line feed and the carriage return before it. Stops early on an overlong line
// so that a file without line breaks is not pulled into memory whole.
LineRead readLine(std::streambuf& buf, std::string& line) {
  line.clear();
  for (;;) {
    const int c = buf.sbumpc();
    if (c == std::char_traits<char>::eof()) {
      if (line.empty()) return LineRead::END;
      break;
    }
    if (c == '\n') break;
    line.push_back(char(c));
    if (line.size() > size_t(ObjGeometryReader::MAX_LINE_LENGTH) + 1) return LineRead::TOO_LONG;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();
  if (line.size() > size_t(ObjGeometryReader::MAX_LINE_LENGTH)) return LineRead::TOO_LONG;
  // The line is read as C text: a zero byte ends it.
  line.resize(std::strlen(line.c_str()));
  return LineRead::LINE;
}

bool isBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
}

const char* skipBlanks(const char* p) {
  while (isBlank(*p)) ++p;
  return p;
}

enum class Keyword { VERTEX, FACE, MATERIAL, OTHER };

// The keyword of a line, in any letter case and after any white space; `rest` is set to what
// follows it.
Keyword keywordOf(const char* line, const char*& rest) {
  const char* start = skipBlanks(line);
  rest = start;
  while (*rest != '\0' && !isBlank(*rest)) ++rest;
  const auto is = [&](const char* word) {
    const size_t length = std::strlen(word);
    if (size_t(rest - start) != length) return false;
    for (size_t i = 0; i < length; ++i)
      if (std::tolower(static_cast<unsigned char>(start[i])) != word[i]) return false;
    return true;
  };
  if (is("v")) return Keyword::VERTEX;
  if (is("f")) return Keyword::FACE;
  if (is("usemtl")) return Keyword::MATERIAL;
  return Keyword::OTHER;
}

// The integer at `p` as the C library's atoi reads it (white space, sign, digits), held in 64 bits
// and saturated so that no input overflows. `digits` tells whether there was a number at all.
int64_t readInteger(const char* p, bool& digits) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  digits = *p >= '0' && *p <= '9';
  int64_t value = 0;
  constexpr int64_t kCap = int64_t(1) << 40;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < kCap) value = value * 10 + (*p - '0');
  return negative ? -value : value;
}

// "1 with ..." or "2 with ...", added to `text` when `count` is not 0.
void addFault(std::string& text, int count, const char* fault) {
  if (count == 0) return;
  if (!text.empty()) text += ", ";
  text += std::to_string(count) + " with " + fault;
}

// A number as sscanf's "%f" reads it, when its text is plainly decimal: an optional minus, digits
// with at most one point between or after them, an optional exponent with digits, and a blank or
// the end after it. Anything else (a plus, hex, inf, nan, a half exponent, trailing letters, a value
// beyond the float range) is left to sscanf. Both round to nearest: the values are the same.
bool readPlainNumber(const char*& p, float& out) {
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  const char* q = p;
  if (*q == '-') ++q;
  int digits = 0;
  for (; *q >= '0' && *q <= '9'; ++q) ++digits;
  if (*q == '.')
    for (++q; *q >= '0' && *q <= '9'; ++q) ++digits;
  if (digits == 0) return false;
  if (*q == 'e' || *q == 'E') {
    ++q;
    if (*q == '+' || *q == '-') ++q;
    if (!(*q >= '0' && *q <= '9')) return false;
    while (*q >= '0' && *q <= '9') ++q;
  }
  if (!(*q == ' ' || *q == '\t' || *q == '\0')) return false;
  const std::from_chars_result r = std::from_chars(start, q, out);
  if (r.ec != std::errc() || r.ptr != q) return false;
  p = q;
  return true;
}

}  // namespace

int ObjGeometryReader::scanCoordinates(const char* text, float out[3], bool plainDecimalPoint) {
  if (plainDecimalPoint) {
    float v[3];
    const char* p = text;
    if (readPlainNumber(p, v[0]) && readPlainNumber(p, v[1]) && readPlainNumber(p, v[2])) {
      for (int i = 0; i < 3; ++i) out[i] = v[i];
      return 3;
    }
  }
  return std::sscanf(text, "%f %f %f", &out[0], &out[1], &out[2]);
}

bool ObjGeometryReader::readCoordinates(const char* text, float out[3], bool plainDecimalPoint) {
  float v[3];
  if (scanCoordinates(text, v, plainDecimalPoint) != 3) {
    // Word by word: trailing letters after a number are ignored, a missing number is not.
    const char* p = text;
    for (float& value : v) {
      while (isBlank(*p)) ++p;
      if (*p == '\0' || std::sscanf(p, "%f", &value) != 1) return false;
      while (*p != '\0' && !isBlank(*p)) ++p;
    }
  }
  for (int i = 0; i < 3; ++i) out[i] = v[i];
  return true;
}

std::string ObjGeometryReader::findDecimalComma(const char* text) {
  const char* p = text;
  for (int word = 0; word < 3; ++word) {
    p = skipBlanks(p);
    if (*p == '\0') break;
    float value;
    int used = 0;
    if (std::sscanf(p, "%f%n", &value, &used) == 1 && p[used] == ',' &&
        std::isdigit(static_cast<unsigned char>(p[used + 1])))
      return std::string(p, std::find_if(p, p + std::strlen(p), isBlank));
    while (*p != '\0' && !isBlank(*p)) ++p;
  }
  return "";
}

std::string ObjGeometryReader::DroppedFaces::describe() const {
  std::string text;
  addFault(text, fewCorners, "fewer than three corners");
  addFault(text, notNumber, "a corner that is not a number");
  addFault(text, zero, "a corner of 0 (vertex numbers start at 1)");
  addFault(text, noVertex, "a corner that names no vertex listed before it");
  return text;
}

bool ObjGeometryReader::decimalPointIsPlain() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && point[0] == '.' && point[1] == '\0';
}

ObjGeometryReader::Status ObjGeometryReader::read(std::istream& in) {
  m_material = DEFAULT_MATERIAL_CODE;
  // sscanf reads numbers by the C locale's decimal point; the quick reading of plain numbers
  // stands in for it only where that point is '.'.
  m_plainDecimalPoint = decimalPointIsPlain();
  std::string line;
  std::streambuf* buf = in.rdbuf();
  for (;;) {
    const LineRead got = buf != nullptr ? readLine(*buf, line) : LineRead::END;
    if (got == LineRead::END) break;
    ++m_lineCount;
    if (got == LineRead::TOO_LONG) {
      m_geometries.clear();
      m_failedLine = m_lineCount;
      return LINE_TOO_LONG;
    }
    const char* rest = nullptr;
    const Keyword keyword = keywordOf(line.c_str(), rest);
    if (m_inFaces && keyword != Keyword::FACE) endFaceBlock();
    if (keyword == Keyword::VERTEX) {
      const Status status = readVertex(rest);
      if (status != READ_OK) {
        m_geometries.clear();
        m_failedLine = m_lineCount;
        return status;
      }
    } else if (keyword == Keyword::FACE) {
      readFace(rest);
    } else if (keyword == Keyword::MATERIAL) {
      readMaterial(skipBlanks(rest));
    }
  }
  // Vertices after the last face block belong to no face and are dropped.
  if (m_inFaces) m_geometries.push_back(std::move(m_current));
  return READ_OK;
}

void ObjGeometryReader::endFaceBlock() {
  m_firstVertices.push_back(m_firstVertex);
  m_geometries.push_back(std::move(m_current));
  m_current.clear();
  m_firstVertex = m_vertexCount;
  m_taken.clear();
  // A part with vertex lines of its own starts from the default material; faces that go on over
  // earlier vertices after a group or smoothing line keep theirs until the next material line.
  m_blockMaterial = m_material;
  m_materialCarried = true;
  m_material = DEFAULT_MATERIAL_CODE;
  m_inFaces = false;
}

ObjGeometryReader::Status ObjGeometryReader::readVertex(const char* text) {
  ++m_vertexLines;
  m_materialCarried = false;
  // "%f" stops at a decimal comma and would read 100,75 as 100 without a word.
  if (std::strchr(text, ',') != nullptr) {
    m_decimalComma = findDecimalComma(text);
    if (!m_decimalComma.empty()) return DECIMAL_COMMA;
  }
  float xyz[3];
  if (!readCoordinates(text, xyz, m_plainDecimalPoint)) return BAD_VERTEX;
  hkVector4 v(float(double(xyz[0]) * OBJ_SCALE), float(double(xyz[1]) * OBJ_SCALE),
              float(double(xyz[2]) * OBJ_SCALE), 0.0f);
  if (!isUsableVertex(v)) return BAD_COORDINATE;
  m_current.m_vertices.pushBack(v);
  ++m_vertexCount;
  return READ_OK;
}

void ObjGeometryReader::readFace(const char* text) {
  if (!m_inFaces && m_materialCarried) m_material = m_blockMaterial;
  m_materialCarried = false;
  m_inFaces = true;
  ++m_faceLines;
  m_corners.clear();
  for (const char* p = skipBlanks(text); *p != '\0'; p = skipBlanks(p)) {
    bool digits = false;
    const int64_t number = readInteger(p, digits);
    if (!digits) return dropFace(m_dropped.notNumber);
    if (number == 0) return dropFace(m_dropped.zero);
    m_corners.push_back(number);
    // Only the vertex number of "7/2/5" is used.
    while (*p != '\0' && !isBlank(*p)) ++p;
  }
  if (m_corners.size() < 3) return dropFace(m_dropped.fewCorners);
  for (int64_t& corner : m_corners) {
    // 1 is the file's first vertex, -1 the last one read.
    const int64_t number = corner > 0 ? corner - 1 : m_vertexCount + corner;
    if (number < 0 || number >= m_vertexCount) return dropFace(m_dropped.noVertex);
    corner = number;
  }
  const int material = static_cast<int>(m_material);
  if (m_corners.size() > 3) {
    m_positions.clear();
    for (const int64_t number : m_corners) m_positions.push_back(vertexOfFile(number));
    m_split.clear();
    triangulatePolygon(m_positions, m_split);
    ++m_splitFaces;
  }
  // One at a time: vertices taken from earlier blocks keep the order they are first named in.
  for (int64_t& corner : m_corners) corner = localIndex(corner);
  if (m_corners.size() == 3) {
    m_current.m_triangles.expandOne().set(int(m_corners[0]), int(m_corners[1]), int(m_corners[2]), material);
    return;
  }
  for (size_t i = 0; i + 2 < m_split.size(); i += 3)
    m_current.m_triangles.expandOne().set(int(m_corners[size_t(m_split[i])]),
                                          int(m_corners[size_t(m_split[i + 1])]),
                                          int(m_corners[size_t(m_split[i + 2])]), material);
}

const hkVector4& ObjGeometryReader::vertexOfFile(int64_t number) const {
  if (number >= m_firstVertex) return m_current.m_vertices[int(number - m_firstVertex)];
  // The finished block that read it: the last whose first own vertex is not after it.
  const size_t block = size_t(std::upper_bound(m_firstVertices.begin(), m_firstVertices.end(), number) -
                              m_firstVertices.begin()) -
                       1;
  return m_geometries[block].m_vertices[int(number - m_firstVertices[block])];
}

int ObjGeometryReader::localIndex(int64_t number) {
  if (number >= m_firstVertex) return int(number - m_firstVertex);
  const auto [entry, added] = m_taken.try_emplace(number, m_current.m_vertices.getSize());
  if (added) m_current.m_vertices.pushBack(vertexOfFile(number));
  return entry->second;
}

void ObjGeometryReader::dropFace(int& kind) {
  ++kind;
  if (m_dropped.firstLine == 0) m_dropped.firstLine = m_lineCount;
}

void ObjGeometryReader::readMaterial(const char* name) {
  m_materialCarried = false;
  const uint32_t code = m_materials != nullptr ? m_materials->getMaterialCode(name) : 0;
  m_material = code != 0 ? code : DEFAULT_MATERIAL_CODE;
}

}  // namespace Vennatrope
