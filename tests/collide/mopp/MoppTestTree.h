// Hand-built split trees over boxes, their assembly into laid-out code, and box queries on it.
#pragma once

#include <deque>
#include <unordered_map>
#include <vector>

#include "collide/mopp/MoppChunkingSettings.h"
#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/MoppTreeNode.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/KitRef.h"
#include "kit/hkAabb.h"

namespace mopp_test {

struct KeyedBox {
  hkUint32 key;
  float min[3];
  float max[3];
};

// Owns the nodes of one tree; nodes are set up as the splitter hands them out.
class MoppTestTree {
 public:
  MoppTestTree() { MoppCutDirection::fillTable(m_directions); }

  MoppTerminalNode* terminal(const KeyedBox& box);
  // Extents and keys from the children; the cuts are the children's box projections on the
  // direction (child0's upper bound, child1's lower bound).
  MoppSplitNode* split(int direction, MoppTreeNode* child0, MoppTreeNode* child1);
  // Explicit cut values.
  MoppSplitNode* split(int direction, MoppTreeNode* child0, MoppTreeNode* child1, float leftCut,
                       float rightCut);

  // A balanced tree over the boxes: median splits on the projected centres, the direction for a
  // node picked by chooser(depth) (a table index), or the longest axis when it returns -1.
  template <typename Chooser>
  MoppTreeNode* build(std::vector<KeyedBox> boxes, Chooser chooser) {
    return buildRange(boxes, 0, int(boxes.size()), 0, chooser);
  }

  const MoppCutDirection& direction(int index) const { return m_directions[index]; }

  // Projection range of a node's boxes on a direction.
  void project(const MoppTreeNode* node, int direction, float& lo, float& hi) const;

 private:
  template <typename Chooser>
  MoppTreeNode* buildRange(std::vector<KeyedBox>& boxes, int begin, int end, int depth, Chooser& chooser) {
    if (end - begin == 1) return terminal(boxes[begin]);
    int dir = chooser(depth);
    if (dir < 0) dir = longestAxis(boxes, begin, end);
    sortByCentre(boxes, begin, end, dir);
    const int mid = begin + (end - begin) / 2;
    MoppTreeNode* child0 = buildRange(boxes, begin, mid, depth + 1, chooser);
    MoppTreeNode* child1 = buildRange(boxes, mid, end, depth + 1, chooser);
    return split(dir, child0, child1);
  }
  static int longestAxis(const std::vector<KeyedBox>& boxes, int begin, int end);
  void sortByCentre(std::vector<KeyedBox>& boxes, int begin, int end, int direction) const;

  MoppCutDirection m_directions[MoppCutDirection::TABLE_SIZE];
  std::deque<MoppTerminalNode> m_terminals;
  std::deque<MoppSplitNode> m_splits;
  std::unordered_map<const MoppTreeNode*, KeyedBox> m_boxes;
};

struct AssembleOptions {
  int maxChunkSize = 512;
  int safetyMargin = 20;
};

// Code of a tree as the compile driver lays it out: chunk i at a multiple of 16 after chunk
// i - 1, chunk jumps relocated to byte offsets, gaps 0xCD, origin and scale from the assembler.
struct AssembledCode {
  KitRef<hkpMoppCode> code;
  int chunkCount = 0;
  std::vector<int> chunkOffsets;
  std::vector<int> chunkSizes;  // bytes of each chunk's generator (padded to 4)
  std::vector<int> entrySizes;  // the assembler's chunk entry sizes (measured size + margin + 5)

  const hkUint8* bytes() const { return code->m_data.begin(); }
  int size() const { return code->getCodeSize(); }
};

void assemble(MoppTreeNode* root, AssembledCode& out, const AssembleOptions& options = {});

// Keys the query machine returns for a box, clipped to the code's domain as the tree shape does.
std::vector<hkUint32> query(const hkpMoppCode* code, const float min[3], const float max[3]);

// True when the closed boxes overlap.
bool overlaps(const KeyedBox& box, const float min[3], const float max[3]);

}  // namespace mopp_test
