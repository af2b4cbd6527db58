// Hand-built meshes and trees for the welding tests.
#pragma once

#include <array>
#include <atomic>
#include <ostream>
#include <string>
#include <vector>

#include "OneBoxAtATimeTree.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/hkError.h"
#include "kit/hkpBvTreeShape.h"
#include "kit/hkpTriangleShape.h"

namespace welding_test {

struct Tri {
  hkVector4 a, b, c;
};

// A compressed mesh holding the triangles as big triangles, in order (key i = triangle i when none
// is degenerate at 1e-7).
inline hkpCompressedMeshShape* bigTriangleMesh(const std::vector<Tri>& tris) {
  auto* shape = new hkpCompressedMeshShape(17, hkDefaultConvexRadius);
  shape->m_error = 0.001f;
  shape->m_materialType = hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK;
  for (const Tri& t : tris) {
    hkpCompressedMeshShape::BigTriangle big;
    const hkVector4* corners[3] = {&t.a, &t.b, &t.c};
    hkUint16* slots[3] = {&big.m_a, &big.m_b, &big.m_c};
    for (int i = 0; i < 3; ++i) {
      *slots[i] = hkUint16(shape->m_bigVertices.getSize());
      shape->m_bigVertices.pushBack(*corners[i]);
    }
    shape->m_bigTriangles.pushBack(big);
  }
  return shape;
}

// Stand-in for a bounding-volume tree: every box query answers every key of the child, which is
// a superset of any tree's answer.
class BruteForceTree : public OneBoxAtATimeTree {
 public:
  explicit BruteForceTree(const hkpShape* child) : m_child(child) { m_child->addReference(); }
  ~BruteForceTree() override { m_child->removeReference(); }
  BruteForceTree(const BruteForceTree&) = delete;
  BruteForceTree& operator=(const BruteForceTree&) = delete;

  void queryKeysInAabb(const hkAabb&, hkArray<hkpShapeKey>& keys) const override {
    ++m_queries;
    const hkpShapeContainer* c = m_child->getContainer();
    for (hkpShapeKey k = c->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = c->getNextKey(k)) keys.pushBack(k);
  }
  const hkpShapeContainer* getContainer() const override { return m_child->getContainer(); }
  void getAabb(const hkTransform& t, float tolerance, hkAabb& out) const override {
    m_child->getAabb(t, tolerance, out);
  }

  mutable std::atomic<int> m_queries{0};  // welding queries from several threads

 private:
  const hkpShape* m_child;
};

// The three edge codes and the winding mark of a welding info.
struct EdgeCodes {
  std::array<int, 3> codes;
  bool inconsistent;
  bool operator==(const EdgeCodes& o) const { return codes == o.codes && inconsistent == o.inconsistent; }
};

inline EdgeCodes splitInfo(hkUint16 info) {
  return {{info & 31, (info >> 5) & 31, (info >> 10) & 31}, (info & 0x8000) != 0};
}

inline std::ostream& operator<<(std::ostream& os, const EdgeCodes& c) {
  return os << "{" << c.codes[0] << ", " << c.codes[1] << ", " << c.codes[2] << (c.inconsistent ? ", !" : "")
            << "}";
}

inline std::vector<EdgeCodes> bigTriangleCodes(const hkpCompressedMeshShape& shape) {
  std::vector<EdgeCodes> out;
  for (const auto& t : shape.m_bigTriangles) out.push_back(splitInfo(t.m_weldingInfo));
  return out;
}

// Collects the kit's reports while alive.
class ReportCapture {
 public:
  ReportCapture() {
    m_previous = hkError::getReportFunction();
    hkError::setReportFunction(&ReportCapture::collect, this);
  }
  ~ReportCapture() { hkError::setReportFunction(m_previous, nullptr); }
  ReportCapture(const ReportCapture&) = delete;
  ReportCapture& operator=(const ReportCapture&) = delete;

  std::vector<std::string> m_lines;

 private:
  static int collect(const char* text, void* object) {
    static_cast<ReportCapture*>(object)->m_lines.emplace_back(text);
    return 0;
  }
  hkErrorReportFunction m_previous;
};

}  // namespace welding_test
