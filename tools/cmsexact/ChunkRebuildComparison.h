// Rebuilds a compressed mesh from the chunks of a sample as a conversion builds one, compares the
// chunks by what the order of the triangles does not decide (and element by element), and checks a
// chunk's strips against the greedy strip rules without knowing the order in which its triangles
// were first given. Test tooling.
#pragma once

#include <string>
#include <vector>

#include "MeshTriangles.h"
#include "kit/KitRef.h"

class hkpCompressedMeshShape;

struct ChunkComparison {
  bool offsetEqual = false;
  // What the order of the triangles does not decide: the vertices as a multiset of grid points,
  // the triangles with their welding and material (see MeshTriangles).
  bool verticesEqual = false;
  TriangleSetComparison triangles;
  // What it does decide, element by element: the first differing element, or -1 when the arrays
  // are equal (the shorter size when one is a prefix of the other).
  int firstVertexDifference = -1;  // vertex number
  int firstStripDifference = -1;   // strip number
  int firstIndexDifference = -1;   // index position
  int ourVertices = 0, sampleVertices = 0;
  int ourStrips = 0, sampleStrips = 0;
};

struct RebuildComparison {
  int ourChunks = 0, sampleChunks = 0;
  bool welded = false;                  // a MOPP code could be built over the rebuild, and it was welded
  TriangleSetComparison bigTriangles;   // taken over from the sample; their welding is ours
  std::vector<ChunkComparison> chunks;  // one per chunk both meshes have

  // What differs of what the order of the triangles does not decide, one text each: the chunk
  // count, and each chunk's offset, vertices, triangles, welding and materials; the big
  // triangles' welding. Empty when the rebuild equals the sample.
  std::vector<std::string> differences() const;
  bool equal() const { return differences().empty(); }
};

class ChunkRebuildComparison {
 public:
  // One geometry per transform, in transform order: the vertices of its chunks in chunk order
  // (equal positions stay separate vertices, as the chunks keep them), placed so that the grid
  // snap lands them back on the sample's grid points; the triangles in the first order (from key
  // order) whose corners meet the chunk's vertices in ascending order, as a split half numbers
  // them, the winding as decoded, the material the chunk's. The T-junction search is off: the
  // triangles at a T-junction vertex became big triangles, which are taken over from the sample as
  // they are. Then, within the mesh's limits, the conversion's MOPP code and two-sided welding.
  static KitRef<hkpCompressedMeshShape> rebuild(const hkpCompressedMeshShape& sample);

  static RebuildComparison compare(const hkpCompressedMeshShape& ours, const hkpCompressedMeshShape& sample);

  // Replays a chunk's strips on a strip mesh of its own triangles: each strip must be the walk
  // from its first triangle through its entry edge, that edge one of the longest from that triangle, the
  // triangle of the smallest valence sum among those that could start a strip then, and at least four
  // vertices long; no leftover may start a strip, and the leftovers must come in ascending valence sum. Empty
  // when all hold, else the first broken rule.
  static std::string checkStripRules(const hkpCompressedMeshShape& shape, int chunk);
};
