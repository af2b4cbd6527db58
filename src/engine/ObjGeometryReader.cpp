#include "engine/ObjGeometryReader.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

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

bool startsWith(const char* text, const char* prefix) {
  for (; *prefix != '\0'; ++text, ++prefix)
    if (std::tolower(static_cast<unsigned char>(*text)) != *prefix) return false;
  return true;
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

bool isBlank(char c) {
  return std::isspace(static_cast<unsigned char>(c)) != 0;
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

std::string ObjGeometryReader::DroppedFaces::describe() const {
  std::string text;
  addFault(text, fewCorners, "fewer than three corners");
  addFault(text, notNumber, "a corner that is not a number");
  addFault(text, belowOne,
           "a corner of 0 or below (vertex numbers start at 1; relative numbers are not supported)");
  addFault(text, outsideBlock,
           "a corner that names no vertex of its face block (a face may use only the vertices listed "
           "after the previous face block)");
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
    const char* text = line.c_str();
    const bool faceLine = startsWith(text, "f ");
    if (m_inFaces && !faceLine) endFaceBlock();
    if (startsWith(text, "v ")) {
      const Status status = readVertex(text + 2);
      if (status != READ_OK) {
        m_geometries.clear();
        m_failedLine = m_lineCount;
        return status;
      }
    } else if (faceLine) {
      readFace(text);
    } else if (startsWith(text, "usemtl ")) {
      readMaterial(text + 7);
    }
  }
  // Vertices after the last face block belong to no face and are dropped.
  if (m_inFaces) m_geometries.push_back(std::move(m_current));
  return READ_OK;
}

void ObjGeometryReader::endFaceBlock() {
  m_vertexOffset += m_current.m_vertices.getSize();
  m_geometries.push_back(std::move(m_current));
  m_current.clear();
  m_material = DEFAULT_MATERIAL_CODE;
  m_inFaces = false;
}

ObjGeometryReader::Status ObjGeometryReader::readVertex(const char* text) {
  ++m_vertexLines;
  float xyz[3];
  if (!readCoordinates(text, xyz, m_plainDecimalPoint)) return BAD_VERTEX;
  hkVector4 v(float(double(xyz[0]) * OBJ_SCALE), float(double(xyz[1]) * OBJ_SCALE),
              float(double(xyz[2]) * OBJ_SCALE), 0.0f);
  if (!isUsableVertex(v)) return BAD_COORDINATE;
  m_current.m_vertices.pushBack(v);
  return READ_OK;
}

void ObjGeometryReader::readFace(const char* text) {
  m_inFaces = true;
  ++m_faceLines;
  // A corner is read after each of the first three blanks; "7/2/5" reads as 7.
  int64_t corners[3];
  int count = 0;
  for (const char* p = std::strchr(text, ' '); p != nullptr && count < 3; p = std::strchr(p, ' ')) {
    ++p;
    // Blanks at the end of the line are no corner.
    const char* rest = p;
    while (isBlank(*rest)) ++rest;
    if (*rest == '\0') break;
    bool digits = false;
    const int64_t number = readInteger(p, digits);
    if (!digits) return dropFace(m_dropped.notNumber);
    if (number < 1) return dropFace(m_dropped.belowOne);
    corners[count++] = number - m_vertexOffset;
  }
  if (count < 3) return dropFace(m_dropped.fewCorners);
  const int64_t vertexCount = m_current.m_vertices.getSize();
  for (const int64_t corner : corners)
    if (corner < 0 || corner >= vertexCount) return dropFace(m_dropped.outsideBlock);
  m_current.m_triangles.expandOne().set(int(corners[0]), int(corners[1]), int(corners[2]),
                                        static_cast<int>(m_material));
}

void ObjGeometryReader::dropFace(int& kind) {
  ++kind;
  if (m_dropped.firstLine == 0) m_dropped.firstLine = m_lineCount;
}

void ObjGeometryReader::readMaterial(const char* name) {
  const uint32_t code = m_materials != nullptr ? m_materials->getMaterialCode(name) : 0;
  m_material = code != 0 ? code : DEFAULT_MATERIAL_CODE;
}

}  // namespace Vennatrope
