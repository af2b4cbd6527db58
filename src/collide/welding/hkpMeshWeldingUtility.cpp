/*
 * Works out each triangle's 16-bit welding info. For every non-degenerate edge, the triangles each
 * target's tree reports near the edge are filtered, their bend across the edge is measured with an
 * approximate atan2, and each one's share of the edge goes with that angle to an
 * EdgeAngleAccumulator, whose resolved angle becomes a 5-bit code. weldMeshEdgesAgainstTargets
 * checks the collection type, initialises the welding info, hands two-sided welding to
 * weldTwoSided and otherwise welds key after key through weldTriangle, searchNeighbours and
 * addNeighbours. addNeighbours either decodes each hit or reads it from a WeldTriangleCache.
 */
#include "collide/welding/hkpMeshWeldingUtility.h"

#include <cmath>
#include <new>

#include "collide/welding/EdgeAngleAccumulator.h"
#include "collide/welding/WeldTriangleCache.h"
#include "kit/hkAabb.h"
#include "kit/hkCheck.h"
#include "kit/hkError.h"
#include "kit/hkMemoryRouter.h"
#include "kit/hkpTriangleShape.h"
#include "kit/hkpTriangleUtil.h"

namespace {

// Identifier and reported source position that HK_WARN_AT receives for each of the two warnings
// raised here.
constexpr const char* kSourceFile = ".\\Util\\Welding\\hkpMeshWeldingUtility";
constexpr int kNotTriangleCollectionWarning = int(0x3F508C6Au);
constexpr int kNotTriangleCollectionLine = 271;
constexpr int kInconsistentWindingWarning = int(0xABBA751Eu);
constexpr int kInconsistentWindingLine = 440;

constexpr float kPi = 3.1415927f;
constexpr float kHalfPi = 1.5707964f;
constexpr float kAtanEpsilon = 1.1920929e-07f;  // 2^-23
constexpr float kAngleStep = 0.20943952f;       // 2 pi / 30

constexpr float kDegenerateTolerance = hkpMeshWeldingUtility::DEGENERATE_TOLERANCE;
// Per axis: corners within this on each of x, y and z count as the same point.
constexpr float kVertexMatchTolerance = 0.001f;
constexpr float kMaxEdgeOffPlane = hkpMeshWeldingUtility::MAX_EDGE_OFF_PLANE;
// Both directions compared are unit length, so this bounds the sine of their angle; opposite
// directions also count as parallel.
constexpr float kParallelTolerance = 0.0001f;
// With dir of unit length, crossLength(p - s, dir) is p's distance from the edge's line, so both
// ends of w's edge must lie within 0.01 of it.
constexpr float kOnLineTolerance = 0.01f;
// Measured in edge parameters after clamping to [0, 1], so the overlap must exceed a tenth of the
// edge's length.
constexpr float kMinOverlap = 0.1f;
constexpr float kPrismMargin = hkpMeshWeldingUtility::PRISM_MARGIN;

// A box test, not a sphere: points 0.001 apart on every axis still match, although their distance
// is about 0.0017.
inline bool pointsMatch(const hkVector4& a, const hkVector4& b) {
  const double tol = kVertexMatchTolerance;
  return std::fabs(double(a.x) - double(b.x)) <= tol && std::fabs(double(a.y) - double(b.y)) <= tol &&
         std::fabs(double(a.z) - double(b.z)) <= tol;
}

inline bool isVertexOf(const hkVector4& p, const hkVector4* corners) {
  return pointsMatch(p, corners[0]) || pointsMatch(p, corners[1]) || pointsMatch(p, corners[2]);
}

// A NaN fails both comparisons and is returned unchanged.
inline float clamp01(float t) {
  if (t < 0.0f) return 0.0f;
  if (t > 1.0f) return 1.0f;
  return t;
}

// Parameter of p along s + t d.
inline float edgeParameter(const hkVector4& p, const hkVector4& s, const hkVector4& d, float dd) {
  hkVector4 ps;
  ps.setSub(p, s);
  // With d = e - s and dd = d·d this is 0 at s and 1 at e; the midpoint gives 0.5. Nothing is
  // clamped.
  return float(double(ps.dot3(d)) / double(dd));
}

// With b of unit length this is the distance of a's tip from the line through the origin along b.
inline float crossLength(const hkVector4& a, const hkVector4& b) {
  hkVector4 c;
  c.setCross(a, b);
  return c.length3();
}

inline bool isParallel(const hkVector4& dir, const hkVector4& direction) {
  return crossLength(dir, direction) < kParallelTolerance;
}

// Signed distances of a and b beyond a plane of a prism, as the clip works them out.
inline void planeDistances(const hkVector4& normal, float offset, const hkVector4& a, const hkVector4& b,
                           float& da, float& db) {
  // Positive means beyond the plane, outside the prism on that side; each sum is formed in double
  // and rounded once.
  da = float(double(normal.dot3(a)) + double(offset));
  db = float(double(offset) + double(normal.dot3(b)));
}

// True when the clip of s-e to the planes finds the segment wholly outside the face or the back
// face before it has moved either end: it then clips nothing away. Either way round the same.
bool missesFacePlanes(const hkVector4& s, const hkVector4& e,
                      const hkpMeshWeldingUtility::PrismPlanes& planes) {
  // The same first two steps as clipEdgeToPlanes: both ends outside means the clip fails, while a
  // straddle means it would cut, so the answer is then no.
  for (int i = 0; i < 2; ++i) {
    float da, db;
    planeDistances(planes.m_normals[i], planes.m_offsets[i], s, e, da, db);
    if (da >= 0.0f && db >= 0.0f) return true;
    if (double(da) * double(db) < 0.0) return false;
  }
  // Both ends on the inner side of both face planes: what happens depends on the edge planes, so
  // the segment is not reported as missing.
  return false;
}

// bound[i] = i * 2pi/30 - pi: bound[0] is -pi, bound[15] about 0 and bound[30] pi.
struct AngleBuckets {
  float bound[hkpMeshWeldingUtility::NUM_EDGE_CODES];
  AngleBuckets() {
    for (int i = 0; i < hkpMeshWeldingUtility::NUM_EDGE_CODES; ++i)
      bound[i] = float(i * double(kAngleStep) - double(kPi));
  }
};

const AngleBuckets& angleBuckets() {
  // Built once on first use; C++ makes the initialisation of a function-local static thread-safe,
  // so several welding threads may call this.
  static const AngleBuckets buckets;
  return buckets;
}

}  // namespace

void hkpMeshWeldingUtility::weldMeshEdges(hkpShapeCollection& collection, const hkpBvTreeShape& tree,
                                          hkpWeldingUtility::WeldingType type, bool weldOpenEdges,
                                          bool disableInconsistentEdges) {
  // A single target in local storage, handed to the array with setDataUnowned so the array does
  // not take ownership of it.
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
  // Only these collection types are welded; any other gets the warning and keeps its welding info
  // untouched.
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

  // Runs for every accepted type, WELDING_TYPE_NONE included, before any info is written.
  collection.initWeldingInfo(type);
  if (type == hkpWeldingUtility::WELDING_TYPE_NONE) return;
  collection.m_disableWelding = true;

  // Two-sided, a triangle's welding info depends on its corners alone; no edge is ever marked.
  if (type == hkpWeldingUtility::WELDING_TYPE_TWO_SIDED) {
    weldTwoSided(meshTransform, collection, targets, weldOpenEdges);
    return;
  }

  // A one-sided pass marks the neighbours of inconsistent edges with their welding infos as they
  // stand at that moment: one key after the other, each decoded when its turn comes.
  const hkpShapeContainer* container = collection.getContainer();
  // One buffer serves every key; each triangle it yields is read before the next getChildShape
  // call.
  hkpShapeContainer::ShapeBuffer buffer;
  for (hkpShapeKey key = container->getFirstKey(); key != HK_INVALID_SHAPE_KEY;
       key = container->getNextKey(key)) {
    const hkpShape* shape = container->getChildShape(key, buffer);
    // Children that are not triangles keep whatever initWeldingInfo left them.
    if (shape == nullptr || shape->getType() != HK_SHAPE_TRIANGLE) continue;
    const hkpTriangleShape& triangle = *static_cast<const hkpTriangleShape*>(shape);
    // The normal is taken in mesh space; placeEdge rotates it into each target's space.
    const hkVector4 normal = triangleNormal(triangle.m_vertexA, triangle.m_vertexB, triangle.m_vertexC);
    // A later key's own setWeldingInfo replaces any inconsistent-winding mark written into its
    // info during an earlier key's turn.
    collection.setWeldingInfo(key, weldTriangle(key, triangle, normal, meshTransform, targets, collection,
                                                weldOpenEdges, disableInconsistentEdges));
  }
}

hkUint16 hkpMeshWeldingUtility::weldTriangle(hkpShapeKey key, const hkpTriangleShape& triangle,
                                             const hkVector4& normal, const hkTransform& meshTransform,
                                             const hkArray<WeldTarget>& targets,
                                             hkpShapeCollection& collection, bool weldOpenEdges,
                                             bool disableInconsistentEdges) {
  EdgeContext edge;
  edge.meshTransform = &meshTransform;
  edge.oneSided = true;
  edge.key = key;
  edge.corners = triangle.getVertices();
  edge.normal = normal;
  hkUint16 info = 0;
  for (int f = 0; f < 3; ++f) {
    EdgeAngleAccumulator accumulator;
    // 0 resolves to code 15 and pi to code 30 through edgeAngleCode.
    accumulator.m_defaultAngle = weldOpenEdges ? 0.0f : kPi;
    // Edge f runs from corner f to corner f + 1, matching the bit layout A-B, B-C, C-A.
    edge.start = triangle.getVertex(f);
    edge.end = triangle.getVertex((f + 1) % 3);
    edge.opposite = triangle.getVertex((f + 2) % 3);
    // The corner order matters: the test's rounding differs per rotation.
    if (isTriangleDegenerate(edge.start, edge.end, edge.opposite, kDegenerateTolerance)) continue;

    bool mark = false;
    // mark collects across all targets: one inconsistent neighbour in any of them is enough.
    for (const WeldTarget& target : targets) searchNeighbours(edge, target, collection, accumulator, mark);

    // Code 31 replaces the angle only when both the flag and a mark hold; otherwise a marked edge
    // still gets its angle code.
    const hkUint8 code = (disableInconsistentEdges && mark) ? DISABLED_EDGE_CODE
                                                            : edgeAngleCode(accumulator.resolveEdgeAngle());
    info = setEdgeCode(info, f, code);
    // Set whenever a mark was found, whatever disableInconsistentEdges says.
    if (mark) info = hkUint16(info | INCONSISTENT_WINDING_BIT);
  }
  return info;
}

void hkpMeshWeldingUtility::placeEdge(const EdgeContext& edge, const hkTransform& toTarget,
                                      PlacedEdge& placed) {
  placed.s = toTarget.transformPosition(edge.start);
  placed.e = toTarget.transformPosition(edge.end);
  placed.o = toTarget.transformPosition(edge.opposite);
  // Only the rotation applies to the normal, so it stays unit length under a rigid transform.
  placed.n = toTarget.rotateDirection(edge.normal);

  placed.d.setSub(placed.e, placed.s);
  placed.dir = placed.d;
  placed.dir.normalize3();
  placed.dd = placed.d.dot3(placed.d);

  // The query box spans only the edge's ends; an edge along an axis gives a box flat in two axes.
  placed.box.m_min.setMin(placed.s, placed.e);
  placed.box.m_max.setMax(placed.s, placed.e);

  placed.u.setCross(placed.dir, placed.n);
  placed.u.normalize3();
}

void hkpMeshWeldingUtility::searchNeighbours(const EdgeContext& edge, const WeldTarget& target,
                                             hkpShapeCollection& collection,
                                             EdgeAngleAccumulator& accumulator, bool& mark) {
  if (target.m_tree == nullptr) return;
  const hkpShapeContainer* container = target.m_tree->getContainer();
  if (container == nullptr) return;
  hkTransform toTarget;
  // Mesh space to the common space, then into the target's space.
  toTarget.setMulInverseMul(target.m_transform, *edge.meshTransform);
  PlacedEdge placed;
  placeEdge(edge, toTarget, placed);
  hkInplaceArray<hkpShapeKey, 128> keys;
  target.m_tree->queryKeysInAabb(placed.box, keys);
  hkInplaceArray<Hit, 128> hits;
  // Index -1 everywhere, and addNeighbours gets no cache, so every hit is decoded there.
  for (const hkpShapeKey key : keys) hits.pushBack({key, -1});
  addNeighbours(edge, placed, hits.begin(), hits.getSize(), *container, collection, accumulator, mark,
                nullptr);
}

bool hkpMeshWeldingUtility::mayAddCachedNeighbour(const PlacedEdge& placed, const hkVector4& normal,
                                                  const hkVector4* edgeDirections, const PrismPlanes& prism) {
  // The same plane test and bound addNeighbours applies first; true is no promise, since the
  // parallel tests here skip addNeighbours' on-line and overlap checks, but false is certain.
  if (std::fabs(placed.dir.dot3(normal)) >= kMaxEdgeOffPlane) return false;
  // Something is added through the clip, or through an edge of w along the edge.
  return !missesFacePlanes(placed.s, placed.e, prism) || isParallel(placed.dir, edgeDirections[0]) ||
         isParallel(placed.dir, edgeDirections[1]) || isParallel(placed.dir, edgeDirections[2]);
}

void hkpMeshWeldingUtility::addNeighbours(const EdgeContext& edge, const PlacedEdge& placed, const Hit* hits,
                                          int count, const hkpShapeContainer& container,
                                          hkpShapeCollection& collection, EdgeAngleAccumulator& accumulator,
                                          bool& mark, const WeldTriangleCache* cache) {
  const hkVector4& s = placed.s;
  const hkVector4& e = placed.e;
  const hkVector4& o = placed.o;
  const hkVector4& d = placed.d;
  const hkVector4& dir = placed.dir;
  const hkVector4& u = placed.u;
  const float dd = placed.dd;
  const hkVector4* t = edge.corners;
  // buffer and the two decoded scratch values are reused from hit to hit; they are filled only for
  // hits decoded here.
  hkpShapeContainer::ShapeBuffer buffer;
  hkVector4 decodedDirections[3];
  PrismPlanes decodedPlanes;
  for (int h = 0; h < count; ++h) {
    // The hit's corners, normal, edge directions and prism planes: from the cache, or worked out
    // here for a triangle decoded now. Every test that passes a hit over has no other effect, so
    // the cheapest, the hit's plane against the edge, comes first.
    const hkpShapeKey k = hits[h].key;
    // Without a cache the index is ignored and the hit is decoded.
    const int cached = cache != nullptr ? hits[h].index : -1;
    const hkpTriangleShape* shape = nullptr;
    const hkVector4* corners;
    hkVector4 nW;
    const hkVector4* directions = decodedDirections;
    const PrismPlanes* planes = &decodedPlanes;
    if (cached >= 0) {
      if (!cache->isTriangle(cached) || cache->isDegenerate(cached)) continue;
      nW = cache->getNormal(cached);
      // |dir·nW| of 0.05 is an edge tilted about 2.9 degrees out of w's plane, already passed
      // over.
      if (std::fabs(dir.dot3(nW)) >= kMaxEdgeOffPlane) continue;  // the edge leaves w's plane
      const WeldTriangleCache::Triangle& c = cache->getTriangle(cached);
      corners = c.m_vertices;
      directions = c.m_edgeDirections;
      planes = &c.m_prism;
    } else {
      const hkpShape* child = container.getChildShape(k, buffer);
      if (child == nullptr || child->getType() != HK_SHAPE_TRIANGLE) continue;
      shape = static_cast<const hkpTriangleShape*>(child);
      corners = shape->getVertices();
      if (isTriangleDegenerate(corners[0], corners[1], corners[2], kDegenerateTolerance)) continue;
      nW = triangleNormal(corners[0], corners[1], corners[2]);
      if (std::fabs(dir.dot3(nW)) >= kMaxEdgeOffPlane) continue;  // the edge leaves w's plane
    }
    // Corner by corner in the same order; a copy with rotated corners still contains o, s and e,
    // so the next test skips it.
    if (pointsMatch(corners[0], t[0]) && pointsMatch(corners[1], t[1]) && pointsMatch(corners[2], t[2]))
      continue;  // the triangle itself
    const bool hasOpposite = isVertexOf(o, corners);
    // Holding o and one end of this edge means w lies across another edge of this triangle. A
    // neighbour that holds s and e but not o passes.
    if (hasOpposite && (isVertexOf(e, corners) || isVertexOf(s, corners))) continue;  // shares another edge

    // nW equal to n gives 0, nW equal to -n gives pi and nW equal to u gives pi/2.
    const float angle = signedEdgeAngle(placed.n, u, nW);
    if (shape != nullptr) {
      for (int j = 0; j < 3; ++j) decodedDirections[j] = edgeDirection(corners, j);
    }

    bool added = false;
    for (int j = 0; j < 3; ++j) {
      const hkVector4& p = corners[j];
      const hkVector4& q = corners[(j + 1) % 3];
      // Either direction passes; t0 and t1 below tell which way w's edge runs.
      if (!isParallel(dir, directions[j])) continue;
      hkVector4 ps, qs;
      ps.setSub(p, s);
      qs.setSub(q, s);
      if (!(crossLength(ps, dir) <= kOnLineTolerance && crossLength(qs, dir) <= kOnLineTolerance)) continue;
      const float t0 = clamp01(edgeParameter(p, s, d, dd));
      const float t1 = clamp01(edgeParameter(q, s, d, dd));
      // With clamping, an edge of w covering parameters -0.2 to 0.05 clamps to 0 and 0.05, an
      // overlap of 0.05, and is rejected.
      if (!(std::fabs(double(t1) - double(t0)) > double(kMinOverlap))) continue;
      if (edge.oneSided && t0 < t1) {
        // w's edge runs the same way as this one: the two face opposite sides. One-sided passes
        // decode every hit, so its welding info is the one stored now.
        HK_WARN_AT(kInconsistentWindingWarning, kSourceFile, kInconsistentWindingLine,
                   "Inconsistent triangle winding between at least triangle "
                       << hkUint32(edge.key) << " and triangle " << hkUint32(k)
                       << ". One sided welding will not work.");
        // On the one-sided path hits are always decoded, so the stored value is the decoded
        // triangle's own m_weldingInfo.
        const hkUint16 stored = shape != nullptr ? shape->m_weldingInfo : hkUint16(0);
        collection.setWeldingInfo(k, hkUint16(stored | INCONSISTENT_WINDING_BIT));
        // Reported to weldTriangle, which sets bit 15 on this triangle and may disable the edge.
        mark = true;
      } else {
        // Two-sided passes, or an opposed edge, add the overlap with its ends in increasing order.
        accumulator.addEdgeAngleInterval(t0 < t1 ? t0 : t1, t0 < t1 ? t1 : t0, angle);
        added = true;
      }
    }
    // Also taken when the only overlapping edges were marked inconsistent, so such a neighbour can
    // still add an interval through the clip.
    if (!added) {
      // Cached hits already point planes at their stored prism.
      if (shape != nullptr) prismPlanes(corners, nW, kPrismMargin, decodedPlanes);
      float t0, t1;
      if (clipEdgeToPlanes(s, e, *planes, t0, t1)) accumulator.addEdgeAngleInterval(t0, t1, angle);
    }
  }
}

float hkpMeshWeldingUtility::approximateAtan2(float y, float x) {
  const float ax = std::fabs(x);
  const float ay = std::fabs(y);
  // atan(t) for t in [0, 1]: t - 0.121079 t^2 - 0.09352282 t^3.
  auto polynomial = [](float t) {
    const double td = t;
    // The head t - 0.121079 t^2 and the cubic term are each formed in double; at t = 1 the result
    // is about 0.7853982, pi/4.
    const float head = float(td - (td * double(0.121079f)) * td);
    return float(double(head) - td * ((td * double(0.09352282f)) * td));
  };
  float r;
  if (ax >= ay) {
    // In [0, 1]; the epsilon keeps x = y = 0 from dividing by zero, so atan2(0, 0) gives 0.
    const float t = float(double(ay) / double(float(double(ax) + double(kAtanEpsilon))));
    r = polynomial(t);
  } else {
    const float t = float(double(ax) / double(float(double(ay) + double(kAtanEpsilon))));
    // With |y| above |x|, atan(|y|/|x|) = pi/2 - atan(|x|/|y|).
    r = float(double(kHalfPi) - double(polynomial(t)));
  }
  // Reflections into the other quadrants; -0.0 counts as non-negative, and the result stays within
  // [-pi, pi].
  if (x < 0.0f) r = float(double(kPi) - double(r));
  if (y < 0.0f) r = -r;
  return r;
}

float hkpMeshWeldingUtility::signedEdgeAngle(const hkVector4& n, const hkVector4& u, const hkVector4& nW) {
  // y is the part of nW across the edge, x the part along n.
  return approximateAtan2(u.dot3(nW), n.dot3(nW));
}

hkUint8 hkpMeshWeldingUtility::edgeAngleCode(float angle) {
  const AngleBuckets& buckets = angleBuckets();
  // The first bound at or above the angle picks the bucket: -0.3 gives 14, -0.1 and 0.1 both 15,
  // 0.3 gives 16.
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
  HK_CHECK(edge >= 0 && edge < 3);
  // Edge 0 uses bits 0-4, edge 1 bits 5-9 and edge 2 bits 10-14; bit 15 is never cleared.
  const int shift = 5 * edge;
  const unsigned cleared = unsigned(info) & ~(0x1Fu << shift);
  // A code above 31 would reach the next edge's bits.
  return hkUint16(cleared | (unsigned(code) << shift));
}

bool hkpMeshWeldingUtility::clipEdgeToPlanes(const hkVector4& s, const hkVector4& e,
                                             const PrismPlanes& planes, float& t0, float& t1) {
  hkVector4 a = s;
  hkVector4 b = e;
  // Clips in order: face, back face, then the three edge planes, each against the ends left by the
  // planes before it.
  for (int i = 0; i < 5; ++i) {
    const hkVector4& normal = planes.m_normals[i];
    const float offset = planes.m_offsets[i];
    float da, db;
    planeDistances(normal, offset, a, b, da, db);
    // Both ends outside any one plane: nothing of the segment lies in the prism.
    if (da >= 0.0f && db >= 0.0f) return false;
    if (double(da) * double(db) < 0.0) {
      // da = 2 and db = -2 give t = 0.5, the midpoint; t is rounded to float, then the blend is
      // formed in double.
      const double t = float(double(da) / (double(da) - double(db)));
      const double r = 1.0 - t;
      const hkVector4 x(float(b.x * t + a.x * r), float(b.y * t + a.y * r), float(b.z * t + a.z * r),
                        float(b.w * t + a.w * r));
      // The end lying outside is moved to the crossing; an end exactly on the plane is never
      // moved.
      if (da > 0.0f)
        a = x;
      else
        b = x;
    }
  }

  // Parameters are measured along the unclipped s-e, so a segment wholly inside gives 0 and 1.
  hkVector4 d;
  d.setSub(e, s);
  const float dd = d.dot3(d);
  t0 = edgeParameter(a, s, d, dd);
  t1 = edgeParameter(b, s, d, dd);
  return true;
}

bool hkpMeshWeldingUtility::clipEdgeToTrianglePrism(const hkVector4& s, const hkVector4& e,
                                                    const hkpTriangleShape& w, float margin, float& t0,
                                                    float& t1) {
  const hkVector4* corners = w.getVertices();
  PrismPlanes planes;
  // The planes are built afresh from w's own corners and normal each call.
  prismPlanes(corners, triangleNormal(corners[0], corners[1], corners[2]), margin, planes);
  return clipEdgeToPlanes(s, e, planes, t0, t1);
}
