#include "engine/ObjGeometryReader.h"

#include <cctype>
#include <cstdio>
#include <cstring>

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

}  // namespace

ObjGeometryReader::Status ObjGeometryReader::read(std::istream& in) {
  material_ = DEFAULT_MATERIAL_CODE;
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
  if (inFaces_) geometries_.push_back(current_);
  return READ_OK;
}

void ObjGeometryReader::endFaceBlock() {
  geometries_.push_back(current_);
  vertexOffset_ += current_.m_vertices.getSize();
  current_.clear();
  material_ = DEFAULT_MATERIAL_CODE;
  inFaces_ = false;
}

bool ObjGeometryReader::readVertex(const char* text) {
  // Missing numbers keep the values of the previous vertex line.
  std::sscanf(text, "%f %f %f", &last_[0], &last_[1], &last_[2]);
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
