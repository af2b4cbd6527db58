/*
 * Checks Chunk::nextTrianglePosition. Starting from -1, it yields each strip's positions with
 * alternating winding, then every third index of the list after the strips, and -1 at the end. For
 * a strip of 5 with 11 indices, it gives 0, 1, 2 (windings 0, 1, 0), then 5 and 8.
 */
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "collide/compressed_mesh/hkpCompressedMeshShape.h"

namespace {

typedef std::vector<std::pair<int, int>> Positions;  // (position, winding)

Positions walk(std::vector<hkUint16> strips, int numIndices) {
  hkpCompressedMeshShape::Chunk chunk;
  for (hkUint16 s : strips) chunk.m_stripLengths.pushBack(s);
  chunk.m_indices.setSize(numIndices);
  Positions out;
  // Starts at 7, not 0 or 1, so the cases show that the first call sets the winding.
  int winding = 7;
  for (int p = chunk.nextTrianglePosition(-1, winding); p != -1; p = chunk.nextTrianglePosition(p, winding)) {
    out.push_back({p, winding});
    // Stops a walk that never returns -1.
    if (out.size() > 100) break;
  }
  return out;
}

TEST(ChunkTrianglePositions, StripsThenListPart) {
  struct Case {
    const char* what;
    std::vector<hkUint16> strips;
    int numIndices;
    Positions expected;
  } cases[] = {
      {"strip of 5 and two list triangles", {5}, 11, {{0, 0}, {1, 1}, {2, 0}, {5, 0}, {8, 0}}},
      {"strip of 3 is one triangle", {3, 4}, 7, {{0, 0}, {3, 0}, {4, 1}}},
      {"two strips then a list triangle", {4, 3}, 10, {{0, 0}, {1, 1}, {4, 0}, {7, 0}}},
      {"list part only", {}, 9, {{0, 0}, {3, 0}, {6, 0}}},
      {"strip only", {6}, 6, {{0, 0}, {1, 1}, {2, 0}, {3, 1}}},
      {"no indices", {}, 0, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(walk(c.strips, c.numIndices), c.expected) << c.what;
}

TEST(ChunkTrianglePositions, WindingIsResetAtTheEnd) {
  hkpCompressedMeshShape::Chunk chunk;
  chunk.m_stripLengths.pushBack(4);
  chunk.m_indices.setSize(4);
  int winding = 5;
  // Position 1 is the last triangle of a 4-long strip, and no list part follows.
  EXPECT_EQ(chunk.nextTrianglePosition(1, winding), -1);
  EXPECT_EQ(winding, 0);
}

}  // namespace
