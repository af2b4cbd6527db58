#include "collide/welding/hkpMeshWeldingUtility.h"

#include <cmath>
#include <cstring>
#include <new>
#include <unordered_map>

#include "collide/welding/EdgeAngleAccumulator.h"
#include "kit/hkAabb.h"
#include "kit/hkError.h"
#include "kit/hkMemoryRouter.h"
#include "kit/hkpTriangleShape.h"
#include "kit/hkpTriangleUtil.h"

namespace {

constexpr const char* kSourceFile = ".\\Util\\Welding\\hkpMeshWeldingUtility";
constexpr int kNotTriangleCollectionWarning = int(0x3F508C6Au);
constexpr int kNotTriangleCollectionLine = 271;
constexpr int kInconsistentWindingWarning = int(0xABBA751Eu);
constexpr int kInconsistentWindingLine = 440;

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kAtanEpsilon = 1.1920929e-07f;  // 2^-23
constexpr float kAngleStep = 0.20943952f;       // 2 pi / 30

// The welding looks at triangles with a larger tolerance than the mesh building does.
constexpr float kDegenerateTolerance = 0.00001f;
constexpr float kVertexMatchTolerance = 0.001f;
constexpr float kMaxEdgeOffPlane = 0.05f;
constexpr float kParallelTolerance = 0.0001f;
constexpr float kOnLineTolerance = 0.01f;
constexpr float kMinOverlap = 0.1f;
constexpr float kPrismMargin = 0.05f;

inline bool pointsMatch(const hkVector4& a, const hkVector4& b) {
  const double tol = kVertexMatchTolerance;
  return std::fabs(double(a.x) - double(b.x)) <= tol && std::fabs(double(a.y) - double(b.y)) <= tol &&
         std::fabs(double(a.z) - double(b.z)) <= tol;
}

inline bool isVertexOf(const hkVector4& p, const hkpTriangleShape& w) {
  return pointsMatch(p, w.m_vertexA) || pointsMatch(p, w.m_vertexB) || pointsMatch(p, w.m_vertexC);
}

inline float clamp01(float t) {
  if (t < 0.0f) return 0.0f;
  if (t > 1.0f) return 1.0f;
  return t;
}

// Parameter of p along s + t d.
inline float edgeParameter(const hkVector4& p, const hkVector4& s, const hkVector4& d, float dd) {
  hkVector4 ps;
  ps.setSub(p, s);
  return float(double(ps.dot3(d)) / double(dd));
}

inline float crossLength(const hkVector4& a, const hkVector4& b) {
  hkVector4 c;
  c.setCross(a, b);
  return c.length3();
}

struct AngleBuckets {
  float bound[hkpMeshWeldingUtility::NUM_EDGE_CODES];
  AngleBuckets() {
    for (int i = 0; i < hkpMeshWeldingUtility::NUM_EDGE_CODES; ++i)
      bound[i] = float(i * double(kAngleStep) - double(kPi));
  }
};

const AngleBuckets& angleBuckets() {
  static const AngleBuckets buckets;
  return buckets;
}

// All bits of a triangle's three corners, in corner order.
struct CornerBits {
  hkUint32 m_bits[12];
  bool operator==(const CornerBits& o) const { return std::memcmp(m_bits, o.m_bits, sizeof m_bits) == 0; }
};

struct CornerBitsHash {
  std::size_t operator()(const CornerBits& c) const {
    hkUint64 h = 0x9E3779B97F4A7C15ull;
    for (hkUint32 b : c.m_bits) {
      h ^= b;
      h *= 0xFF51AFD7ED558CCDull;
      h ^= h >> 32;
    }
    return std::size_t(h);
  }
};

CornerBits cornerBits(const hkpTriangleShape& t) {
  CornerBits c;
  std::memcpy(&c.m_bits[0], &t.m_vertexA, 16);
  std::memcpy(&c.m_bits[4], &t.m_vertexB, 16);
  std::memcpy(&c.m_bits[8], &t.m_vertexC, 16);
  return c;
}

}  // namespace

// The edge being welded: the triangle as decoded and the edge's start, end and opposite vertex.
struct hkpMeshWeldingUtility::EdgeContext {
  hkpShapeKey key;
  const hkpTriangleShape* triangle;
  hkVector4 start, end, opposite;
  hkVector4 normal;
  const hkTransform* meshTransform;
  bool oneSided;
  mutable int copiesMet;  // hits with exactly this triangle's corners under another key
};

void hkpMeshWeldingUtility::weldMeshEdges(hkpShapeCollection& collection, const hkpBvTreeShape& tree,
                                          hkpWeldingUtility::WeldingType type, bool weldOpenEdges,
                                          bool disableInconsistentEdges) {
  hkLocalBuffer<WeldTarget> storage(1);
  WeldTarget* target = new (storage.begin()) WeldTarget;
  target->m_transform.setIdentity();
  target->m_tree = &tree;
  hkArray<WeldTarget> targets;
  targets.setDataUnowned(storage.begin(), 1, 1);
  weldMeshEdgesAgainstTargets(hkTransform::getIdentity(), collection, type, targets, weldOpenEdges,
                              disableInconsistentEdges);
}

void hkpMeshWeldingUtility::weldMeshEdgesAgainstTargets(const hkTransform& meshTransform,
                                                        hkpShapeCollection& collection,
                                                        hkpWeldingUtility::WeldingType type,
                                                        const hkArray<WeldTarget>& targets,
                                                        bool weldOpenEdges, bool disableInconsistentEdges) {
  switch (collection.m_collectionType) {
    case hkpShapeCollection::COLLECTION_EXTENDED_MESH:
    case hkpShapeCollection::COLLECTION_TRISAMPLED_HEIGHTFIELD:
    case hkpShapeCollection::COLLECTION_SIMPLE_MESH:
    case hkpShapeCollection::COLLECTION_MESH_SHAPE:
    case hkpShapeCollection::COLLECTION_COMPRESSED_MESH:
      break;
    default:
      HK_WARN_AT(kNotTriangleCollectionWarning, kSourceFile, kNotTriangleCollectionLine,
                 "hkpShapeCollection must be a triangle collection that supports welding.");
      return;
  }

  collection.initWeldingInfo(type);
  if (type == hkpWeldingUtility::WELDING_TYPE_NONE) return;
  collection.m_disableWelding = true;

  EdgeContext edge;
  edge.meshTransform = &meshTransform;
  edge.oneSided = type != hkpWeldingUtility::WELDING_TYPE_TWO_SIDED;

  // Two-sided welding reads nothing but corner positions, so a triangle decoded to exactly the
  // corners of an earlier one gets its info. Copies meet each other in their edge queries; only
  // triangles that met one are remembered, and each copy after the first costs no query.
  std::unordered_map<CornerBits, hkUint16, CornerBitsHash> copies;

  const hkpShapeContainer* container = collection.getContainer();
  hkpShapeContainer::ShapeBuffer buffer;
  for (hkpShapeKey key = container->getFirstKey(); key != HK_INVALID_SHAPE_KEY;
       key = container->getNextKey(key)) {
    const hkpShape* shape = container->getChildShape(key, buffer);
    if (shape == nullptr || shape->getType() != HK_SHAPE_TRIANGLE) continue;
    const hkpTriangleShape& triangle = *static_cast<const hkpTriangleShape*>(shape);
    CornerBits corners;
    if (!edge.oneSided) {
      corners = cornerBits(triangle);
      if (!copies.empty()) {
        auto copy = copies.find(corners);
        if (copy != copies.end()) {
          collection.setWeldingInfo(key, copy->second);
          continue;
        }
      }
    }
    edge.copiesMet = 0;

    edge.key = key;
    edge.triangle = &triangle;
    edge.normal = triangleNormal(triangle.m_vertexA, triangle.m_vertexB, triangle.m_vertexC);
    hkUint16 info = 0;
    for (int f = 0; f < 3; ++f) {
      EdgeAngleAccumulator accumulator;
      accumulator.m_defaultAngle = weldOpenEdges ? 0.0f : kPi;
      edge.start = triangle.getVertex(f);
      edge.end = triangle.getVertex((f + 1) % 3);
      edge.opposite = triangle.getVertex((f + 2) % 3);
      // The corner order matters: the test's rounding differs per rotation.
      if (isTriangleDegenerate(edge.start, edge.end, edge.opposite, kDegenerateTolerance)) continue;

      bool mark = false;
      for (const WeldTarget& target : targets) searchNeighbours(edge, target, collection, accumulator, mark);

      const hkUint8 code = (disableInconsistentEdges && mark) ? DISABLED_EDGE_CODE
                                                              : edgeAngleCode(accumulator.resolveEdgeAngle());
      info = setEdgeCode(info, f, code);
      if (mark) info = hkUint16(info | INCONSISTENT_WINDING_BIT);
    }
    collection.setWeldingInfo(key, info);
    if (!edge.oneSided && edge.copiesMet > 0) copies.emplace(corners, info);
  }
}

void hkpMeshWeldingUtility::searchNeighbours(const EdgeContext& edge, const WeldTarget& target,
                                             hkpShapeCollection& collection,
                                             EdgeAngleAccumulator& accumulator, bool& mark) {
  if (target.m_tree == nullptr) return;
  const hkpShapeContainer* container = target.m_tree->getContainer();
  if (container == nullptr) return;

  hkTransform toTarget;
  toTarget.setMulInverseMul(target.m_transform, *edge.meshTransform);
  const hkVector4 s = toTarget.transformPosition(edge.start);
  const hkVector4 e = toTarget.transformPosition(edge.end);
  const hkVector4 o = toTarget.transformPosition(edge.opposite);
  const hkVector4 n = toTarget.rotateDirection(edge.normal);

  hkVector4 d;
  d.setSub(e, s);
  hkVector4 dir = d;
  dir.normalize3();
  const float dd = d.dot3(d);

  hkAabb box;
  box.m_min.setMin(s, e);
  box.m_max.setMax(s, e);
  hkInplaceArray<hkpShapeKey, 128> keys;
  target.m_tree->queryKeysInAabb(box, keys);

  const hkpTriangleShape& t = *edge.triangle;
  hkpShapeContainer::ShapeBuffer buffer;
  for (const hkpShapeKey k : keys) {
    const hkpShape* shape = container->getChildShape(k, buffer);
    if (shape == nullptr || shape->getType() != HK_SHAPE_TRIANGLE) continue;
    const hkpTriangleShape& w = *static_cast<const hkpTriangleShape*>(shape);
    if (isTriangleDegenerate(w.m_vertexA, w.m_vertexB, w.m_vertexC, kDegenerateTolerance)) continue;
    if (pointsMatch(w.m_vertexA, t.m_vertexA) && pointsMatch(w.m_vertexB, t.m_vertexB) &&
        pointsMatch(w.m_vertexC, t.m_vertexC)) {
      if (k != edge.key && cornerBits(w) == cornerBits(t)) ++edge.copiesMet;
      continue;  // the triangle itself
    }
    const bool hasOpposite = isVertexOf(o, w);
    if (hasOpposite && (isVertexOf(e, w) || isVertexOf(s, w))) continue;  // shares another edge
    const hkVector4 nW = triangleNormal(w.m_vertexA, w.m_vertexB, w.m_vertexC);
    if (std::fabs(dir.dot3(nW)) >= kMaxEdgeOffPlane) continue;  // the edge leaves w's plane

    hkVector4 u;
    u.setCross(dir, n);
    u.normalize3();
    const float angle = signedEdgeAngle(n, u, nW);

    bool added = false;
    for (int j = 0; j < 3; ++j) {
      const hkVector4& p = w.getVertex(j);
      const hkVector4& q = w.getVertex((j + 1) % 3);
      hkVector4 dW;
      dW.setSub(q, p);
      dW.normalize3();
      if (!(crossLength(dir, dW) < kParallelTolerance)) continue;
      hkVector4 ps, qs;
      ps.setSub(p, s);
      qs.setSub(q, s);
      if (!(crossLength(ps, dir) <= kOnLineTolerance && crossLength(qs, dir) <= kOnLineTolerance)) continue;
      const float t0 = clamp01(edgeParameter(p, s, d, dd));
      const float t1 = clamp01(edgeParameter(q, s, d, dd));
      if (!(std::fabs(double(t1) - double(t0)) > double(kMinOverlap))) continue;
      if (edge.oneSided && t0 < t1) {
        // w's edge runs the same way as this one: the two face opposite sides.
        HK_WARN_AT(kInconsistentWindingWarning, kSourceFile, kInconsistentWindingLine,
                   "Inconsistent triangle winding between at least triangle "
                       << hkUint32(edge.key) << " and triangle " << hkUint32(k)
                       << ". One sided welding will not work.");
        collection.setWeldingInfo(k, hkUint16(w.m_weldingInfo | INCONSISTENT_WINDING_BIT));
        mark = true;
      } else {
        accumulator.addEdgeAngleInterval(t0 < t1 ? t0 : t1, t0 < t1 ? t1 : t0, angle);
        added = true;
      }
    }
    if (!added) {
      float t0, t1;
      if (clipEdgeToTrianglePrism(s, e, w, kPrismMargin, t0, t1))
        accumulator.addEdgeAngleInterval(t0, t1, angle);
    }
  }
}

hkVector4 hkpMeshWeldingUtility::triangleNormal(const hkVector4& a, const hkVector4& b, const hkVector4& c) {
  hkVector4 ab, bc, n;
  ab.setSub(b, a);
  bc.setSub(c, b);
  n.setCross(ab, bc);
  n.normalize3();
  return n;
}

float hkpMeshWeldingUtility::approximateAtan2(float y, float x) {
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  // atan(t) for t in [0, 1]: t - 0.121079 t^2 - 0.09352282 t^3.
  auto polynomial = [](float t) {
    const double td = t;
    const float head = float(td - (td * double(0.121079f)) * td);
    return float(double(head) - td * ((td * double(0.09352282f)) * td));
  };
  float r;
  if (ax >= ay) {
    const float t = float(double(ay) / double(float(double(ax) + double(kAtanEpsilon))));
    r = polynomial(t);
  } else {
    const float t = float(double(ax) / double(float(double(ay) + double(kAtanEpsilon))));
    r = float(double(kHalfPi) - double(polynomial(t)));
  }
  if (x < 0.0f) r = float(double(kPi) - double(r));
  if (y < 0.0f) r = -r;
  return r;
}

float hkpMeshWeldingUtility::signedEdgeAngle(const hkVector4& n, const hkVector4& u, const hkVector4& nW) {
  return approximateAtan2(u.dot3(nW), n.dot3(nW));
}

hkUint8 hkpMeshWeldingUtility::edgeAngleCode(float angle) {
  const AngleBuckets& buckets = angleBuckets();
  for (int i = 0; i < NUM_EDGE_CODES; ++i) {
    const float b = buckets.bound[i];
    if (angle <= b) {
      // Both halves fall towards code 15: positive angles take the bucket below.
      return hkUint8(angle > 0.0f && angle != b ? i - 1 : i);
    }
  }
  return DISABLED_EDGE_CODE;  // above pi, or not a number
}

hkUint16 hkpMeshWeldingUtility::setEdgeCode(hkUint16 info, int edge, hkUint8 code) {
  const int shift = 5 * edge;
  const unsigned cleared = unsigned(info) & ~(0x1Fu << shift);
  return hkUint16(cleared | (unsigned(code) << shift));
}

bool hkpMeshWeldingUtility::clipEdgeToTrianglePrism(const hkVector4& s, const hkVector4& e,
                                                    const hkpTriangleShape& w, float margin, float& t0,
                                                    float& t1) {
  const hkVector4& p0 = w.m_vertexA;
  const hkVector4& p1 = w.m_vertexB;
  const hkVector4& p2 = w.m_vertexC;
  const hkVector4 nW = triangleNormal(p0, p1, p2);
  const double m = margin;

  struct Plane {
    hkVector4 normal;
    float offset;
  } planes[5];
  const float faceDot = nW.dot3(p0);
  planes[0] = {nW, float(-m - double(faceDot))};
  hkVector4 back;
  back.setNeg(nW);
  planes[1] = {back, float(-m + double(faceDot))};
  // Edge planes point away from a counter-clockwise w.
  const hkVector4* corners[3] = {&p0, &p1, &p2};
  for (int i = 0; i < 3; ++i) {
    const hkVector4& from = *corners[i];
    const hkVector4& to = *corners[(i + 1) % 3];
    hkVector4 side, out;
    side.setSub(to, from);
    out.setCross(side, nW);
    out.normalize3();
    planes[2 + i] = {out, float(-m - double(out.dot3(from)))};
  }

  hkVector4 a = s;
  hkVector4 b = e;
  for (const Plane& plane : planes) {
    const float da = float(double(plane.normal.dot3(a)) + double(plane.offset));
    const float db = float(double(plane.offset) + double(plane.normal.dot3(b)));
    if (da >= 0.0f && db >= 0.0f) return false;
    if (double(da) * double(db) < 0.0) {
      const double t = float(double(da) / (double(da) - double(db)));
      const double r = 1.0 - t;
      const hkVector4 x(float(b.x * t + a.x * r), float(b.y * t + a.y * r), float(b.z * t + a.z * r),
                        float(b.w * t + a.w * r));
      if (da > 0.0f)
        a = x;
      else
        b = x;
    }
  }

  hkVector4 d;
  d.setSub(e, s);
  const float dd = d.dot3(d);
  t0 = edgeParameter(a, s, d, dd);
  t1 = edgeParameter(b, s, d, dd);
  return true;
}
