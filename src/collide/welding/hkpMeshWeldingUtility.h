// Per-edge welding codes of a triangle collection, found through bounding-volume tree queries.
#pragma once

#include "collide/welding/WeldTriangleGeometry.h"
#include "kit/hkAabb.h"
#include "kit/hkArray.h"
#include "kit/hkTransform.h"
#include "kit/hkVector4.h"
#include "kit/hkpBvTreeShape.h"
#include "kit/hkpShapeCollection.h"
#include "kit/hkpWeldingUtility.h"

class hkpTriangleShape;
class WeldTriangleCache;
class EdgeAngleAccumulator;

// Welding info of a triangle: bits 0-4, 5-9 and 10-14 hold the codes of the edges A-B, B-C and
// C-A; bit 15 marks an inconsistent winding (one-sided types only). An edge code 0..30 is an angle
// bucket (15 is angle 0), 31 an angle above pi or a disabled inconsistent edge. The geometry of a
// single triangle (triangleNormal, edgeDirection, prismPlanes) comes from WeldTriangleGeometry.
class hkpMeshWeldingUtility : public WeldTriangleGeometry {
 public:
  // A mesh to weld against: its tree shape (not owned) and the transform from its space to the
  // common space.
  struct WeldTarget {
    hkTransform m_transform;
    const hkpBvTreeShape* m_tree;
  };

  static constexpr hkUint16 INCONSISTENT_WINDING_BIT = 0x8000;
  // A neighbour whose plane the edge's direction leaves by this much (|direction . normal|) or more
  // is passed over.
  static constexpr float MAX_EDGE_OFF_PLANE = 0.05f;
  static constexpr int NUM_EDGE_CODES = 31;  // angle buckets 0..30
  static constexpr hkUint8 DISABLED_EDGE_CODE = 31;

  // Welds the collection against itself through its tree (identity transforms).
  static void weldMeshEdges(hkpShapeCollection& collection, const hkpBvTreeShape& tree,
                            hkpWeldingUtility::WeldingType type, bool weldOpenEdges,
                            bool disableInconsistentEdges);

  // Writes one welding info per key of the collection. Collections that are not triangle
  // collections get a warning and are left alone; WELDING_TYPE_NONE only stores the type. Two-sided
  // welding decodes every triangle once and welds them on several threads, the edges on one
  // segment through one query per target and equal edges of equal triangles once.
  static void weldMeshEdgesAgainstTargets(const hkTransform& meshTransform, hkpShapeCollection& collection,
                                          hkpWeldingUtility::WeldingType type,
                                          const hkArray<WeldTarget>& targets, bool weldOpenEdges,
                                          bool disableInconsistentEdges);

  // Single-precision atan2 approximation with results in [-pi, pi].
  static float approximateAtan2(float y, float x);
  // Angle of a neighbour with normal nW across an edge of a triangle with normal n; u points
  // out of the triangle across the edge. 0 in plane, positive for a convex bend.
  static float signedEdgeAngle(const hkVector4& n, const hkVector4& u, const hkVector4& nW);
  // The 5-bit bucket of an angle: 15 for |angle| < 0.20943952, 0 for -pi and below, 30 for pi,
  // 31 above pi or for a NaN.
  static hkUint8 edgeAngleCode(float angle);
  // Replaces the code of edge f (0..2) in a welding info.
  static hkUint16 setEdgeCode(hkUint16 info, int edge, hkUint8 code);
  // Clips the segment s-e to the prism of triangle w widened by the margin; on success t0 and t1
  // are the parameters of the inside part along the unclipped segment.
  static bool clipEdgeToTrianglePrism(const hkVector4& s, const hkVector4& e, const hkpTriangleShape& w,
                                      float margin, float& t0, float& t1);
  // The clip's second step, against the planes prismPlanes gives.
  static bool clipEdgeToPlanes(const hkVector4& s, const hkVector4& e, const PrismPlanes& planes, float& t0,
                               float& t1);

 private:
  // The edge being welded: its triangle's corners and normal, and the edge's start, end and
  // opposite vertex.
  struct EdgeContext {
    hkpShapeKey key;
    const hkVector4* corners;
    hkVector4 start, end, opposite;
    hkVector4 normal;
    const hkTransform* meshTransform;
    bool oneSided;
  };
  // The edge in a target's space, with the box its neighbours are asked for.
  struct PlacedEdge {
    hkVector4 s, e, o, n;
    hkVector4 d, dir, u;
    float dd;
    hkAabb box;
  };

  // A key a tree answered, with its entry in the welding cache (-1: decoded when its turn comes).
  struct Hit {
    hkpShapeKey key;
    int index;
  };

  struct TargetHits;
  struct TargetView;
  class GroupSifter;

  // One-sided: the welding info of one triangle (with its normal) against every target, decoding
  // every neighbour.
  static hkUint16 weldTriangle(hkpShapeKey key, const hkpTriangleShape& triangle, const hkVector4& normal,
                               const hkTransform& meshTransform, const hkArray<WeldTarget>& targets,
                               hkpShapeCollection& collection, bool weldOpenEdges,
                               bool disableInconsistentEdges);
  // Two-sided welding of a whole container on several threads (hkpMeshWeldingUtilityTwoSided.cpp).
  static void weldTwoSided(const hkTransform& meshTransform, hkpShapeCollection& collection,
                           const hkArray<WeldTarget>& targets, bool weldOpenEdges);
  // Edge edgeId % 3 (corner edgeId % 3 to the next) of cache entry edgeId / 3, two-sided.
  static EdgeContext cachedEdge(const WeldTriangleCache& cache, int edgeId);
  // The code of edge edgeId % 3 of cache entry edgeId / 3 against each target, through the
  // answers its group got from them (one per target; null: the edge asks on its own).
  static hkUint8 weldGroupEdge(int edgeId, const WeldTriangleCache& cache, const TargetView* views,
                               int numTargets, hkpShapeCollection& collection, bool weldOpenEdges,
                               const TargetHits* hits);
  // The edge in a target's space (toTarget: from the mesh's space to the target's).
  static void placeEdge(const EdgeContext& edge, const hkTransform& toTarget, PlacedEdge& placed);
  static void searchNeighbours(const EdgeContext& edge, const WeldTarget& target,
                               hkpShapeCollection& collection, EdgeAngleAccumulator& accumulator, bool& mark);
  // Adds the neighbours among the hits, which the target's tree gave for the placed edge's box.
  // The cache holds the entries the hits name (null when none does).
  static void addNeighbours(const EdgeContext& edge, const PlacedEdge& placed, const Hit* hits, int count,
                            const hkpShapeContainer& container, hkpShapeCollection& collection,
                            EdgeAngleAccumulator& accumulator, bool& mark, const WeldTriangleCache* cache);
  // False when addNeighbours for the placed edge certainly adds nothing for the cached triangle:
  // it is out of the edge's plane, or has no edge along it and the edge lies wholly off its
  // prism's face. The same answer for the edge run the other way.
  static bool mayAddCachedNeighbour(const PlacedEdge& placed, const hkVector4& normal,
                                    const hkVector4* edgeDirections, const PrismPlanes& prism);
};
