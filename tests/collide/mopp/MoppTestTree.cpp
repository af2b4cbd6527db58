/*
 * Builds small split trees by hand over keyed boxes and turns them into laid-out code for tests.
 * Each terminal holds one key and stores its box in m_boxes, which project reads to get a
 * subtree's range on any cut direction. split derives a node's extents and key range from its
 * children, and takes its cuts from those projections unless they are given. build, in the header,
 * sorts by projected centre and splits at the median, so children always exist before their
 * parent. assemble runs a finished root through the generator and assembler and records the chunk
 * layout, and query clips a box to the code's domain before running the query machine.
 */
#include "MoppTestTree.h"

#include <algorithm>
#include <cstring>

#include "collide/mopp/MoppAabbQueryMachine.h"
#include "collide/mopp/MoppCodeBuilder.h"
#include "collide/mopp/hkpMoppCodeGenerator.h"
#include "collide/mopp/hkpMoppDefaultAssembler.h"
#include "kit/KitRef.h"

namespace mopp_test {

namespace {

// Gives the range of the normal's dot product over the box. On each axis a positive component
// takes min for the low end and max for the high end, and a negative one takes the reverse. A zero
// component adds 0 either way. For example, normal (1,-1,0) over [0,1]x[0,2] gives lo = 0 - 2 = -2
// and hi = 1 - 0 = 1. The sum is kept in double and rounded to float once.
void boxProjection(const MoppCutDirection& d, const float min[3], const float max[3], float& lo, float& hi) {
  double l = 0.0, h = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double n = d.m_normal(i);
    l += n * (n > 0 ? min[i] : max[i]);
    h += n * (n > 0 ? max[i] : min[i]);
  }
  lo = float(l);
  hi = float(h);
}

void initHead(MoppTreeNode* node, bool terminal) {
  // Clears exactly the size of the concrete node type, so no field is left uninitialised before
  // the flag and work fields are set.
  std::memset(static_cast<void*>(node), 0, terminal ? sizeof(MoppTerminalNode) : sizeof(MoppSplitNode));
  node->m_isTerminal = terminal;
  node->resetWorkFields();
}

}  // namespace

MoppTerminalNode* MoppTestTree::terminal(const KeyedBox& box) {
  // deque::emplace_back never moves earlier elements, so node pointers already handed out stay
  // valid as the tree grows.
  MoppTerminalNode* node = &m_terminals.emplace_back();
  initHead(node, true);
  node->m_primitiveCount = 1;
  for (int i = 0; i < 3; ++i) {
    node->extent(i).m_min = box.min[i];
    node->extent(i).m_max = box.max[i];
  }
  node->m_minKey = node->m_maxKey = box.key;
  node->m_propertyCount = 1;
  node->m_primitive.m_key = box.key;
  // The exact float box is kept per node because project reads it, not the node's extents.
  m_boxes[node] = box;
  return node;
}

// Recurses down to every terminal of the subtree and takes the union of their projected ranges, so
// each call walks the whole subtree. m_boxes.at throws for a terminal this tree did not create.
void MoppTestTree::project(const MoppTreeNode* node, int direction, float& lo, float& hi) const {
  if (const MoppTerminalNode* t = node->asTerminal()) {
    const KeyedBox& box = m_boxes.at(t);
    boxProjection(m_directions[direction], box.min, box.max, lo, hi);
    return;
  }
  const MoppSplitNode* s = node->asSplit();
  float lo0, hi0, lo1, hi1;
  project(s->m_child0, direction, lo0, hi0);
  project(s->m_child1, direction, lo1, hi1);
  lo = std::min(lo0, lo1);
  hi = std::max(hi0, hi1);
}

MoppSplitNode* MoppTestTree::split(int direction, MoppTreeNode* child0, MoppTreeNode* child1) {
  float lo0, hi0, lo1, hi1;
  project(child0, direction, lo0, hi0);
  project(child1, direction, lo1, hi1);
  // The default cuts are child0's highest and child1's lowest projection. With child0 at [0,3] and
  // child1 at [2,5] this gives leftCut 3 and rightCut 2, so overlapping children yield leftCut >
  // rightCut.
  return split(direction, child0, child1, hi0, lo1);
}

MoppSplitNode* MoppTestTree::split(int direction, MoppTreeNode* child0, MoppTreeNode* child1, float leftCut,
                                   float rightCut) {
  MoppSplitNode* node = &m_splits.emplace_back();
  initHead(node, false);
  node->m_primitiveCount = child0->m_primitiveCount + child1->m_primitiveCount;
  for (int i = 0; i < 3; ++i) {
    node->extent(i).m_min = std::min(child0->extent(i).m_min, child1->extent(i).m_min);
    node->extent(i).m_max = std::max(child0->extent(i).m_max, child1->extent(i).m_max);
  }
  node->m_minKey = std::min(child0->m_minKey, child1->m_minKey);
  node->m_maxKey = std::max(child0->m_maxKey, child1->m_maxKey);
  node->m_propertyCount = 1;
  // Points into this tree's own direction table, so the node is only usable while the tree lives.
  node->m_cutDirection = &m_directions[direction];
  node->m_leftCut = leftCut;
  node->m_rightCut = rightCut;
  node->m_bestCost = 0.0f;
  node->m_child0 = child0;
  node->m_child1 = child1;
  child0->m_parent = node;
  child1->m_parent = node;
  return node;
}

int MoppTestTree::longestAxis(const std::vector<KeyedBox>& boxes, int begin, int end) {
  // The ±1e30 bounds are replaced by any real box. On ties the lower axis index wins because only
  // a strictly longer axis replaces it, and an empty range returns axis 0.
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int b = begin; b < end; ++b) {
    for (int i = 0; i < 3; ++i) {
      lo[i] = std::min(lo[i], boxes[b].min[i]);
      hi[i] = std::max(hi[i], boxes[b].max[i]);
    }
  }
  int axis = 0;
  for (int i = 1; i < 3; ++i)
    if (hi[i] - lo[i] > hi[axis] - lo[axis]) axis = i;
  return axis;
}

void MoppTestTree::sortByCentre(std::vector<KeyedBox>& boxes, int begin, int end, int direction) const {
  const MoppCutDirection& d = m_directions[direction];
  auto centre = [&d](const KeyedBox& b) {
    double c = 0.0;
    // This sums min + max, which is twice the centre; the factor of two does not change the order.
    for (int i = 0; i < 3; ++i) c += double(d.m_normal(i)) * (double(b.min[i]) + b.max[i]);
    return c;
  };
  // stable_sort keeps the input order for equal centres, so a given box list always builds the
  // same tree.
  std::stable_sort(boxes.begin() + begin, boxes.begin() + end,
                   [&](const KeyedBox& a, const KeyedBox& b) { return centre(a) < centre(b); });
}

void assemble(MoppTreeNode* root, AssembledCode& out, const AssembleOptions& options) {
  const KitRef<hkpMoppCodeGenerator> driver(new hkpMoppCodeGenerator(root->m_primitiveCount * 12));
  const KitRef<hkpMoppDefaultAssembler> assembler(
      new hkpMoppDefaultAssembler(MoppAssemblerSettings(), driver.get(), nullptr));
  MoppChunkingSettings chunking;
  chunking.m_maxChunkSize = options.maxChunkSize;
  chunking.m_safetyMargin = options.safetyMargin;
  MoppChunkOutput chunks;
  assembler->setChunking(&chunking, &chunks);
  assembler->emitTree(root);

  const int count = chunks.m_chunks.getSize();
  out.chunkOffsets.assign(count, 0);
  out.chunkSizes.assign(count, 0);
  out.entrySizes.assign(count, 0);
  for (int i = 0; i < count; ++i) {
    out.chunkSizes[i] = chunks.m_chunks[i].m_generator->getSize();
    out.entrySizes[i] = chunks.m_chunks[i].m_size;
    // Each chunk starts at the previous offset plus that chunk's size rounded up to 16. Sizes 20
    // and 36 give offsets 0, 32 and 80.
    if (i + 1 < count) out.chunkOffsets[i + 1] = out.chunkOffsets[i] + ((out.chunkSizes[i] + 15) & ~15);
  }
  out.chunkCount = count;
  out.code = MoppCodeBuilder::layOutChunks(chunking, chunks);
  out.code->m_buildType = hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION;
  // The code info (origin and scale) is computed from the root only after the chunks are laid out.
  assembler->computeCodeInfo(root, out.code->m_info);
}

std::vector<hkUint32> query(const hkpMoppCode* code, const float min[3], const float max[3]) {
  const hkVector4& offset = code->m_info.m_offset;
  // a is the per-axis width of the queryable range, derived from offset.w. With offset.w = 65536,
  // a is 256, so each axis is clipped to [offset, offset + 256].
  const float a = float(16777216.0 / double(offset.w));
  hkAabb box;
  for (int i = 0; i < 3; ++i) {
    const float hi = float(double(offset(i)) + a);
    box.m_min(i) = min[i] < offset(i) ? offset(i) : min[i];
    box.m_max(i) = max[i] > hi ? hi : max[i];
  }
  hkArray<hkpShapeKey> keys;
  MoppAabbQueryMachine::collectKeysInAabb(code, box, keys);
  return std::vector<hkUint32>(keys.begin(), keys.end());
}

// Closed comparison: boxes that only touch at a face or corner still overlap.
bool overlaps(const KeyedBox& box, const float min[3], const float max[3]) {
  for (int i = 0; i < 3; ++i)
    if (box.min[i] > max[i] || box.max[i] < min[i]) return false;
  return true;
}

}  // namespace mopp_test
