// Triangle mesh with edge adjacency that cuts itself into triangle strips.
#pragma once

#include <memory>
#include <queue>
#include <unordered_map>
#include <vector>

#include "collide/geometry/hkgpAbstractMesh.h"
#include "kit/hkArray.h"
#include "kit/hkBaseTypes.h"
#include "kit/hkCheck.h"
#include "kit/hkGeometry.h"

struct hkgpIndexedMeshDefinitions {
  struct Triangle;

  struct Vertex {
    Vertex* m_prev;
    Vertex* m_next;
    int m_index;        // the geometry's vertex index
    int m_valence;      // accepted triangles that use the vertex
    hkUint32 m_serial;  // identity in the edge hash; creation order keeps the buckets reproducible
  };

  // A triangle and one of its edge numbers, edge i running from corner i to corner (i + 1) mod 3.
  struct Edge {
    Triangle* m_triangle = nullptr;
    int m_edge = 0;

    // A link packs the edge number into the two low bits of the (4-aligned) triangle address.
    static Edge fromLink(hkUlong link) {
      return {reinterpret_cast<Triangle*>(link & ~hkUlong(3)), static_cast<int>(link & 3)};
    }
    hkUlong toLink() const {
      HK_CHECK((reinterpret_cast<hkUlong>(m_triangle) & 3) == 0 && m_edge >= 0 && m_edge < 3);
      return reinterpret_cast<hkUlong>(m_triangle) | hkUlong(m_edge);
    }
  };

  struct Triangle {
    static constexpr hkUint32 VISITED = 0x10;

    Triangle* m_prev;
    Triangle* m_next;
    Vertex* m_vertices[3];
    hkUlong m_links[3];  // neighbour across edge i (running the other way), 0 when none
    int m_index;
    int m_material;
    hkUint32 m_flags;

    Edge link(int i) const { return Edge::fromLink(m_links[i]); }
    bool isVisited() const { return (m_flags & VISITED) != 0; }
  };
};

struct StripBuildSettings {
  // Vertices, >= 3: the shortest strip worth emitting; shorter runs go to the triangle list. A
  // strip costs one index per triangle plus two and a length entry, the list three per triangle, so
  // raising it trades fewer strips for more indices.
  int minVertices = 4;
  // Vertices, minVertices .. 65535 (a chunk stores strip lengths in 16 bits): the longest strip; a
  // longer run is cut into several.
  int maxVertices = 65535;
  // Further unvisited triangles tried as strip starts after the first that can start one (>= 0).
  // Raising it finds longer strips (fewer indices) at the price of more walks per strip.
  int extraStartTries = 0;
};

class hkgpIndexedMesh
    : public hkgpAbstractMesh<hkgpIndexedMeshDefinitions::Edge, hkgpIndexedMeshDefinitions::Vertex,
                              hkgpIndexedMeshDefinitions::Triangle> {
 public:
  using StripBuffer = hkArray<Edge>;

  static constexpr int NUM_EDGE_BUCKETS = 1031;
  // Buckets up to this size are searched by a scan; larger ones through an index.
  static constexpr int BUCKET_SCAN_LIMIT = 32;

  hkgpIndexedMesh();
  ~hkgpIndexedMesh() override;

  // Empties the pools, the vertex map and the open-edge table.
  void clear() override;

  // Adds every triangle of the geometry in order, its position as index, flags 0.
  void appendTriangles(const hkGeometry& geometry);

  // Adds a triangle a-b-c; refuses it (returns null, changes nothing) when two indices are equal.
  Triangle* addTriangle(int a, int b, int c, int index, int material, hkUint32 flags);

  // Cuts the mesh into strips of one material each. `strips` and `leftovers` (three indices per
  // triangle) are emptied first; `order` gets the emitted triangle indices appended.
  void buildStrips(hkArray<hkArray<int>>& strips, hkArray<int>& leftovers, hkArray<int>& order,
                   const StripBuildSettings& settings);

  // Walks one strip from `start` entering through `entryEdge`; its triangles end up visited.
  void walkStrip(Triangle* start, int entryEdge, StripBuffer& buffer, const StripBuildSettings& settings);

  // In-place sort of triangles[lo..hi] by the summed valences of their corners (not stable).
  static void sortByValenceSum(Triangle** triangles, int lo, int hi);

  // Open-edge bucket of the edge between two vertex nodes, in either direction.
  static int edgeBucket(const Vertex* p, const Vertex* q);

 private:
  // Positions of a crowded bucket's entries by directed edge: one min-heap per edge. Positions
  // that no longer hold that edge are dropped when they reach the top.
  using PositionHeap = std::priority_queue<int, std::vector<int>, std::greater<int>>;
  using BucketIndex = std::unordered_map<hkUint64, PositionHeap>;

  Vertex* findOrAddVertex(int index);
  // Position of the first entry of the bucket for the half-edge from -> to, or -1.
  int findOpenEdge(int bucket, const Vertex* from, const Vertex* to);
  void noteOpenEdge(int bucket, int position);
  static hkUint64 directedEdge(const Edge& e);

  std::unordered_map<int, Vertex*> m_vertexMap;
  hkArray<Edge> m_openEdges[NUM_EDGE_BUCKETS];
  std::unordered_map<int, BucketIndex> m_bucketIndices;
  hkUint32 m_nextSerial = 0;
};
