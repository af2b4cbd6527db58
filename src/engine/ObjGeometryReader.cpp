#include "engine/ObjGeometryReader.h"

#include <cctype>
#include <charconv>
#include <clocale>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <utility>

#include "engine/VennatMaterial.h"
#include "engine/VennatMaterialList.h"
#include "engine/VertexCheck.h"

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
// and saturated so that no input overflows.
int64_t readInteger(const char* p) {
  while (std::isspace(static_cast<unsigned char>(*p))) ++p;
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int64_t value = 0;
  constexpr int64_t kCap = int64_t(1) << 40;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < kCap) value = value * 10 + (*p - '0');
  return negative ? -value : value;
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

bool ObjGeometryReader::decimalPointIsPlain() {
  const char* point = std::localeconv()->decimal_point;
  return point != nullptr && point[0] == '.' && point[1] == '\0';
}

ObjGeometryReader::Status ObjGeometryReader::read(std::istream& in) {
  material_ = DEFAULT_MATERIAL_CODE;
  // sscanf reads numbers by the C locale's decimal point; the quick reading of plain numbers
  // stands in for it only where that point is '.'.
  plainDecimalPoint_ = decimalPointIsPlain();
  std::string line;
  int lineNumber = 0;
  std::streambuf* buf = in.rdbuf();
  for (;;) {
    const LineRead got = buf != nullptr ? readLine(*buf, line) : LineRead::END;
    if (got == LineRead::END) break;
    ++lineNumber;
    if (got == LineRead::TOO_LONG) {
      geometries_.clear();
      failedLine_ = lineNumber;
      return LINE_TOO_LONG;
    }
    const char* text = line.c_str();
    const bool faceLine = startsWith(text, "f ");
    if (inFaces_ && !faceLine) endFaceBlock();
    if (startsWith(text, "v ")) {
      if (!readVertex(text + 2)) {
        geometries_.clear();
        failedLine_ = lineNumber;
        return BAD_COORDINATE;
      }
    } else if (faceLine) {
      readFace(text);
    } else if (startsWith(text, "usemtl ")) {
      readMaterial(text + 7);
    }
  }
  // Vertices after the last face block belong to no face and are dropped.
  if (inFaces_) geometries_.push_back(std::move(current_));
  return READ_OK;
}

void ObjGeometryReader::endFaceBlock() {
  vertexOffset_ += current_.m_vertices.getSize();
  geometries_.push_back(std::move(current_));
  current_.clear();
  material_ = DEFAULT_MATERIAL_CODE;
  inFaces_ = false;
}

bool ObjGeometryReader::readVertex(const char* text) {
  // Missing numbers keep the values of the previous vertex line.
  scanCoordinates(text, last_, plainDecimalPoint_);
  hkVector4 v(float(double(last_[0]) * OBJ_SCALE), float(double(last_[1]) * OBJ_SCALE),
              float(double(last_[2]) * OBJ_SCALE), 0.0f);
  if (!isUsableVertex(v)) return false;
  current_.m_vertices.pushBack(v);
  return true;
}

void ObjGeometryReader::readFace(const char* text) {
  inFaces_ = true;
  // A corner is read after each of the first three blanks; "7/2/5" reads as 7.
  int64_t corners[3];
  int count = 0;
  for (const char* p = std::strchr(text, ' '); p != nullptr && count < 3; p = std::strchr(p, ' ')) {
    ++p;
    corners[count++] = readInteger(p) - vertexOffset_;
  }
  const int64_t vertexCount = current_.m_vertices.getSize();
  bool usable = count == 3;
  for (int i = 0; usable && i < 3; ++i) usable = corners[i] >= 0 && corners[i] < vertexCount;
  if (!usable) {
    ++droppedFaces_;
    return;
  }
  current_.m_triangles.expandOne().set(int(corners[0]), int(corners[1]), int(corners[2]),
                                       static_cast<int>(material_));
}

void ObjGeometryReader::readMaterial(const char* name) {
  const uint32_t code = materials_ != nullptr ? materials_->getMaterialCode(name) : 0;
  material_ = code != 0 ? code : DEFAULT_MATERIAL_CODE;
}

}  // namespace Vennatrope
