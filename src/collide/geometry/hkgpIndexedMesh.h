// Triangle mesh with edge adjacency that cuts itself into triangle strips.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "collide/geometry/hkgpAbstractMesh.h"

struct hkgpIndexedMeshDefinitions {
  struct Triangle;

  struct Vertex {
    Vertex* m_prev;
    Vertex* m_next;
    int32_t m_index;    // the geometry's vertex index
    int32_t m_valence;  // accepted triangles that use the vertex
    uint32_t m_serial;  // identity in the edge hash; creation order keeps the buckets reproducible
  };

  // A triangle and one of its edge numbers, edge i running from corner i to corner (i + 1) mod 3.
  struct Edge {
    Triangle* m_triangle = nullptr;
    int m_edge = 0;

    // A link packs the edge number into the two low bits of the (4-aligned) triangle address.
    static Edge fromLink(uintptr_t link) {
      return {reinterpret_cast<Triangle*>(link & ~uintptr_t(3)), static_cast<int>(link & 3)};
    }
    uintptr_t toLink() const { return reinterpret_cast<uintptr_t>(m_triangle) | uintptr_t(m_edge); }
  };

  struct Triangle {
    static constexpr uint32_t VISITED = 0x10;

    Triangle* m_prev;
    Triangle* m_next;
    Vertex* m_vertices[3];
    uintptr_t m_links[3];  // neighbour across edge i (opposite direction), 0 when none
    int32_t m_index;
    int32_t m_material;
    uint32_t m_flags;

    Edge link(int i) const { return Edge::fromLink(m_links[i]); }
    bool isVisited() const { return (m_flags & VISITED) != 0; }
  };
};

struct StripBuildSettings {
  int32_t minVertices = 4;      // shortest strip worth emitting
  int32_t maxVertices = 65535;  // longest strip
  int32_t extraStartTries = 0;  // further strip starts tried after the first that works
};

class hkgpIndexedMesh {
 public:
  using Vertex = hkgpIndexedMeshDefinitions::Vertex;
  using Triangle = hkgpIndexedMeshDefinitions::Triangle;
  using Edge = hkgpIndexedMeshDefinitions::Edge;
  using StripBuffer = std::vector<Edge>;

  static constexpr int kNumEdgeBuckets = 1031;

  hkgpIndexedMesh();
  virtual ~hkgpIndexedMesh();
  hkgpIndexedMesh(const hkgpIndexedMesh&) = delete;
  hkgpIndexedMesh& operator=(const hkgpIndexedMesh&) = delete;

  // Empties the vertex and triangle pools, the vertex map and the open-edge table.
  virtual void clear();

  // Adds a triangle a-b-c; refuses it (returns null, changes nothing) when two indices are equal.
  Triangle* addTriangle(int32_t a, int32_t b, int32_t c, int32_t index, int32_t material, uint32_t flags);

  // Cuts the mesh into strips of one material each. `strips` and `leftovers` are emptied first;
  // `order` (the emitted triangle indices) is appended to.
  void buildStrips(std::vector<std::vector<int32_t>>& strips, std::vector<int32_t>& leftovers,
                   std::vector<int32_t>& order, const StripBuildSettings& settings);

  // Walks one strip from `start` entering through `entryEdge`; its triangles end up visited.
  void walkStrip(Triangle* start, int entryEdge, StripBuffer& buffer, const StripBuildSettings& settings);

  // In-place sort of triangles[lo..hi] by the summed valences of their corners (not stable).
  static void sortByValenceSum(Triangle** triangles, int lo, int hi);

  // Edge hash bucket of the edge between two vertex nodes, in either direction.
  static int edgeBucket(const Vertex* p, const Vertex* q);

  Triangle* triangles() { return m_triangles.m_head; }
  const Triangle* triangles() const { return m_triangles.m_head; }
  int numTriangles() const { return m_triangles.m_size; }
  const Vertex* vertices() const { return m_vertices.m_head; }
  int numVertices() const { return m_vertices.m_size; }

 private:
  Vertex* findOrAddVertex(int32_t index);

  hkgpRecordPool<Vertex> m_vertexPool;
  hkgpRecordPool<Triangle> m_trianglePool;
  hkgpRecordList<Vertex> m_vertices;
  hkgpRecordList<Triangle> m_triangles;
  std::unordered_map<int32_t, Vertex*> m_vertexMap;
  std::array<std::vector<Edge>, kNumEdgeBuckets> m_openEdges;
  uint32_t m_nextSerial = 0;
};
