// Rebuilds a compressed mesh from the chunks of a sample and compares the chunks element by
// element, and checks a chunk's strips against the greedy strip rules without knowing the order
// in which its triangles were first given. Test tooling.
#pragma once

#include <string>
#include <vector>

class hkpCompressedMeshShape;

struct ChunkComparison {
  bool offsetEqual = false;
  // First differing element, or -1 when the arrays are equal (the shorter size when one is a
  // prefix of the other).
  int firstVertexDifference = -1;  // vertex number
  int firstStripDifference = -1;   // strip number
  int firstIndexDifference = -1;   // index position
  int ourVertices = 0, sampleVertices = 0;
  int ourStrips = 0, sampleStrips = 0;
};

struct RebuildComparison {
  int ourChunks = 0, sampleChunks = 0;
  int ourBigTriangles = 0, sampleBigTriangles = 0;
  bool bigTrianglesEqual = false;       // big vertices and big triangles, element by element
  std::vector<ChunkComparison> chunks;  // one per chunk both meshes have

  // Same chunk and big-triangle counts, big triangles equal, every chunk equal element by element.
  bool equal() const;
};

class ChunkRebuildComparison {
 public:
  // One geometry per transform, in transform order: the vertices of its chunks in chunk order
  // (equal positions stay separate vertices, as the chunks keep them), placed so that the grid
  // snap lands them back on the sample's grid points; the triangles in the first order (from key
  // order) whose corners meet the chunk's vertices in ascending order, as a split half numbers
  // them, the winding as decoded, the material the chunk's. The T-junction search is off: a sample without
  // big triangles had no T-junction vertex (every triangle at one becomes a big triangle).
  static hkpCompressedMeshShape* rebuild(const hkpCompressedMeshShape& sample);

  static RebuildComparison compare(const hkpCompressedMeshShape& ours, const hkpCompressedMeshShape& sample);

  // Replays a chunk's strips on a strip mesh of its own triangles: each strip must be the walk
  // from its first triangle through its entry edge, that edge one of the longest from that triangle, the
  // triangle of the smallest valence sum among those that could start a strip then, and at least four
  // vertices long; no leftover may start a strip, and the leftovers must come in ascending valence sum. Empty
  // when all hold, else the first broken rule.
  static std::string checkStripRules(const hkpCompressedMeshShape& shape, int chunk);
};
