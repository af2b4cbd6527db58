/*
 * Turns a built tree into byte code in several passes. emitTree fixes the mapping from floats to
 * integers; planRescales then marks nodes that drop to a finer coordinate level, and
 * planDoubleCuts decides which node writes each per-axis bound check. Large subtrees of both
 * planning passes run on two threads. measure writes the tree into a scratch generator to size it
 * and moves oversized children into chunks of their own. emit then writes the root code and queues
 * a ChunkJob per chunk jump; chunks are written round by round in parallel, and the root code is
 * copied into m_generator last.
 */
#include "collide/mopp/hkpMoppDefaultAssembler.h"

#include <utility>

#include "collide/mopp/hkpMoppCodeGenerator.h"
#include "collide/mopp/hkpMoppCommands.h"
#include "kit/KitRef.h"
#include "kit/Parallel.h"
#include "kit/hkMath.h"

namespace {

// Integer arithmetic of the code space wraps like the machine's 32-bit registers instead of
// being undefined on overflow; shift counts are masked for the same reason.
inline hkInt32 wrapAdd(hkInt32 a, hkInt32 b) {
  return hkInt32(hkUint32(a) + hkUint32(b));
}
inline hkInt32 wrapSub(hkInt32 a, hkInt32 b) {
  return hkInt32(hkUint32(a) - hkUint32(b));
}
inline hkInt32 shiftLeft(hkInt32 v, int s) {
  return hkInt32(hkUint32(v) << (s & 31));
}
inline hkInt32 shiftRight(hkInt32 v, int s) {
  return v >> (s & 31);  // arithmetic
}

// Count of significant bits: 1 gives 1 and 255 gives 8. The zero guard is needed because
// __builtin_clz is undefined for 0.
int bitLength(hkUint32 n) {
  return n ? 32 - __builtin_clz(n) : 0;
}

int clampByte(hkInt32 x) {
  return x <= 0 ? 0 : (x >= 255 ? 255 : x);
}

// Initial capacity of the scratch and root-code generators.
const int SCRATCH_CAPACITY = 0x100000;
// Bytes of one HK_MOPP_JUMP_CHUNK32: the opcode and its four operand bytes.
const int CHUNK_JUMP_SIZE = 5;

// The planning passes (rescales, double cuts, clearing) walk the two subtrees of a node over at
// least this many primitives in parallel: each subtree writes only its own nodes, and the parent
// reads them after both are done. Such a subtree is some 8000 nodes, 0.2 to 0.3 ms of one planning
// pass on one thread, far above the few microseconds a hand-over to another thread costs; a
// million primitives still give some 250 of them to share out.
const int kParallelPlanPrimitives = 4096;

bool planInParallel(const MoppTreeNode* node) {
  return node->m_primitiveCount >= kParallelPlanPrimitives;
}

// Chunks of code met in one round of emission go to the threads this many at a time: a chunk holds
// at most 492 bytes of code, a hundred-odd nodes and some microseconds of work, too little to be
// handed over alone.
const int kChunksPerPiece = 8;

// The operand widths of one instruction family, narrowest first: a value below m_below is written
// with m_opcode and m_bytes operand bytes (none: the value is added to the opcode); the last width
// takes every other value.
struct OperandWidth {
  hkUint32 m_below;
  hkUint8 m_opcode;
  int m_bytes;
};
// For example, key 20 becomes the single byte HK_MOPP_TERM4_0 + 20, and key 300 takes
// HK_MOPP_TERM16 with two operand bytes.
constexpr OperandWidth kTerminal[] = {{32, HK_MOPP_TERM4_0, 0},
                                      {256, HK_MOPP_TERM8, 1},
                                      {65536, HK_MOPP_TERM16, 2},
                                      {1u << 24, HK_MOPP_TERM24, 3},
                                      {0, HK_MOPP_TERM32, 4}};
// Each jump form stops one short of the largest distance its operand holds.
constexpr OperandWidth kJump[] = {{255, HK_MOPP_JUMP8, 1},
                                  {65535, HK_MOPP_JUMP16, 2},
                                  {16777215, HK_MOPP_JUMP24, 3},
                                  {0, HK_MOPP_JUMP32, 4}};
constexpr OperandWidth kTerminalReoffset[] = {
    {256, HK_MOPP_TERM_REOFFSET8, 1}, {65536, HK_MOPP_TERM_REOFFSET16, 2}, {0, HK_MOPP_TERM_REOFFSET32, 4}};
constexpr OperandWidth kProperty[] = {
    {256, HK_MOPP_PROPERTY8_0, 1}, {65536, HK_MOPP_PROPERTY16_0, 2}, {0, HK_MOPP_PROPERTY32_0, 4}};

template <size_t N>
void writeNarrowest(hkpMoppCodeGenerator& out, const OperandWidth (&widths)[N], hkUint32 value) {
  // Steps to the first width whose m_below exceeds value, or else the last entry, whose m_below is
  // never read. A jump of exactly 255 is therefore written as JUMP16.
  size_t w = 0;
  while (w + 1 < N && value >= widths[w].m_below) ++w;
  const OperandWidth& width = widths[w];
  switch (width.m_bytes) {
    case 0:
      out.writeByte(hkUint8(width.m_opcode + value));
      break;
    case 1:
      out.writeCommand8(width.m_opcode, value);
      break;
    case 2:
      out.writeCommand16(width.m_opcode, value);
      break;
    case 3:
      out.writeCommand24(width.m_opcode, value);
      break;
    default:
      out.writeCommand32(width.m_opcode, value);
      break;
  }
}

// Bits the node may drop below its parent's shift: the parent's shift less the bits beyond 8 that
// the box needs. Parent shift 16 with 11 bits needed gives 13.
int rescaleAmount(const MoppAssemblyState& parent, const MoppAssemblyState& state) {
  int excess = state.m_bitsNeeded - 8;
  return parent.m_shift - (excess > 0 ? excess : 0);
}

// Lowers the node's level below its parent's by up to 4 bits where its box needs it.
void computeRescale(const MoppAssemblyState& parent, MoppAssemblyState& state, MoppRescaleInfo& info) {
  int amount = rescaleAmount(parent, state);
  info.m_valid = 0;
  if (amount <= 0) {
    state.m_shift = parent.m_shift;
    for (int i = 0; i < 3; ++i) state.m_origin[i] = parent.m_origin[i];
    return;
  }
  // At most 4 bits per rescale; fewer are tried while the box does not fit.
  int b = amount < 4 ? amount : 4;
  for (;;) {
    state.m_shift = parent.m_shift - b;
    bool fits = true;
    for (int i = 0; i < 3 && fits; ++i) {
      // The new origin is the parent's origin moved by whole parent-level steps towards the box
      // minimum. The step count d is what the scale instruction carries.
      hkInt32 d = shiftRight(wrapSub(state.m_intMin[i], parent.m_origin[i]), parent.m_shift);
      state.m_origin[i] = wrapAdd(parent.m_origin[i], shiftLeft(d, parent.m_shift));
      info.m_delta[i] = d;
      // At the finer shift the box must span under 255 level units from the new origin.
      if (shiftRight(wrapSub(state.m_intMax[i], state.m_origin[i]), state.m_shift) >= 255) fits = false;
    }
    if (fits) break;
    if (--b == 0) {
      // The bit margin makes this unreachable; stay on the parent's level rather than loop.
      state.m_shift = parent.m_shift;
      for (int i = 0; i < 3; ++i) state.m_origin[i] = parent.m_origin[i];
      return;
    }
  }
  info.m_amount = b;
  info.m_valid = 1;
}

// Moves the terminal offset to the node's smallest key where its key span drops below a
// terminal width, so that the keys below it stay short.
void adjustTerminalOffset(const MoppTreeNode* node, const MoppAssemblyState& parent,
                          MoppAssemblyState& state) {
  state.m_terminalOffset = parent.m_terminalOffset;
  // c is the largest key relative to the inherited offset. Under 32, every key already fits the
  // one-byte terminal form.
  hkUint32 c = state.m_keySpan + node->m_minKey - parent.m_terminalOffset;
  if (c < 32) return;
  // Spans of at most 2 keys keep the offset unless c needs more than a byte.
  if (!(state.m_keySpan > 2 || c >= 256)) return;
  const hkUint32 s = state.m_keySpan, p = parent.m_keySpan;
  // The offset moves only where the span crosses the 32, 256 or 65536 boundary between parent and
  // node. A parent span of 300 and a node span of 200, for example, drop into one operand byte.
  if ((s < 32 && p >= 32) || (s < 256 && p >= 256) || (s < 65536 && p >= 65536)) {
    state.m_terminalOffset = node->m_minKey;
  }
}

// measure marks nodes as emitted, so the flags are reset before the real emit pass.
void clearEmitted(MoppTreeNode* node) {
  node->m_emitted = 0;
  if (MoppSplitNode* split = node->asSplit()) {
    Parallel::invokeIf(
        planInParallel(node), [split] { clearEmitted(split->m_child0); },
        [split] { clearEmitted(split->m_child1); });
  }
}

}  // namespace

hkpMoppDefaultAssembler::hkpMoppDefaultAssembler(const MoppAssemblerSettings& settings,
                                                 hkpMoppCodeGenerator* generator, hkpMoppMediator* mediator)
    : m_mediator(mediator), m_generator(generator), m_settings(settings) {
  MoppCutDirection::fillTable(m_cutDirections);
}

// Classifies a cut normal by which components exceed ±0.1: (0.7, 0.7, 0) gives SD_XY and (0.7,
// -0.7, 0) gives SD_XMY. Codes up to 2 serve as axis indices in planDoubleCuts and emitSplit.
int hkpMoppDefaultAssembler::directionCode(const hkVector4& normal) {
  const double t = double(0.1f);
  const double nx = normal.x, ny = normal.y, nz = normal.z;
  if (nx <= t) {
    if (ny <= t) return HK_MOPP_SD_Z;
    if (nz > t) return HK_MOPP_SD_YZ;
    if (nz < -t) return HK_MOPP_SD_YMZ;
    return HK_MOPP_SD_Y;
  }
  if (nz > t) {
    if (ny > t) return HK_MOPP_SD_XYZ;
    if (ny < -t) return HK_MOPP_SD_XMYZ;
    return HK_MOPP_SD_XZ;
  }
  if (nz < -t) {
    if (ny > t) return HK_MOPP_SD_XYMZ;
    if (ny < -t) return HK_MOPP_SD_XMYMZ;
    return HK_MOPP_SD_XMZ;
  }
  if (ny > t) return HK_MOPP_SD_XY;
  if (ny < -t) return HK_MOPP_SD_XMY;
  return HK_MOPP_SD_X;
}

// Bits of the largest integer extent plus a 1/16 margin, capped at 24. Extent 1000 has 10 bits;
// adding 1 << 6 gives 1064, which needs 11.
int hkpMoppDefaultAssembler::bitsNeeded(const hkInt32 intMin[3], const hkInt32 intMax[3]) {
  hkInt32 e = wrapSub(intMax[0], intMin[0]);
  for (int i = 1; i < 3; ++i) {
    hkInt32 ei = wrapSub(intMax[i], intMin[i]);
    if (ei > e) e = ei;
  }
  // A margin of 1/16 of the extent; below 8 units the wrapped shift asks for all 24 bits.
  int n = bitLength(hkUint32(e));
  hkUint32 v = hkUint32(e) + (1u << ((n - 4) & 31));
  int bits = bitLength(v);
  return bits < 24 ? bits : 24;
}

// Maps the largest root extent onto 254 × 65536 integer units, with the origin at the root's
// minimum corner and the scale kept in w. A largest extent of 254 gives a scale of 65536.
void hkpMoppDefaultAssembler::computeCodeInfo(const MoppTreeNode* root, hkpMoppCode::CodeInfo& info) {
  float m = 0.0f;
  for (int i = 0; i < 3; ++i) {
    float e = float(double(root->extent(i).m_max) - double(root->extent(i).m_min));
    if (e > m) m = e;
  }
  // A zero extent gives an infinite scale; builds widen every primitive, so it does not occur.
  float scale = float((254.0 / double(m)) * 65536.0);
  info.m_offset.set(root->m_extentX.m_min, root->m_extentY.m_min, root->m_extentZ.m_min, scale);
}

void hkpMoppDefaultAssembler::setIntExtents(const MoppTreeNode* node, MoppAssemblyState& state) const {
  const double scale = m_codeInfo.m_offset.w;
  for (int i = 0; i < 3; ++i) {
    const double offset = m_codeInfo.m_offset(i);
    const MoppExtent& ext = node->extent(i);
    state.m_intMin[i] = hkMath::floorToInt(float((double(ext.m_min) - offset) * scale));
    // The max is floored and then raised by one, so m_intMax lies past the box.
    state.m_intMax[i] = wrapAdd(hkMath::floorToInt(float((double(ext.m_max) - offset) * scale)), 1);
  }
}

// base acts as a virtual parent of the root. With shift 16, the root's largest extent spans up to
// 254 level units, and depth -1 makes the root's depth 0.
void hkpMoppDefaultAssembler::initBaseState(const MoppTreeNode* root, MoppAssemblyState& state) const {
  state = MoppAssemblyState();
  setIntExtents(root, state);
  state.m_shift = 16;
  state.m_depth = -1;
  state.m_keySpan = root->m_maxKey - root->m_minKey;
  state.m_propertyCount = root->m_propertyCount;
  state.m_propertyMin = root->m_propertyMin;
  state.m_propertySpan = root->m_propertyMax - root->m_propertyMin;
  state.m_bitsNeeded = bitsNeeded(state.m_intMin, state.m_intMax);
}

void hkpMoppDefaultAssembler::deriveChild(const MoppAssemblyState& parent, const MoppTreeNode* child,
                                          MoppAssemblyState& state) const {
  // Shift, origin and terminal offset carry over from the parent; the per-node fields are then
  // replaced.
  state = parent;
  for (int i = 0; i < 3; ++i) state.m_alignedMin[i] = state.m_alignedMax[i] = 0;
  state.m_keySpan = child->m_maxKey - child->m_minKey;
  state.m_propertyCount = child->m_propertyCount;
  state.m_propertyMin = child->m_propertyMin;
  state.m_propertySpan = child->m_propertyMax - child->m_propertyMin;
  setIntExtents(child, state);
  state.m_depth = parent.m_depth + 1;
  state.m_chunkStarted = 0;
  state.m_bitsNeeded = bitsNeeded(state.m_intMin, state.m_intMax);
}

// Returns the bits the subtree needs for the precision it must keep, and sets m_rescale where a
// subtree should drop a level. A terminal also chooses per axis between an 8-bit double cut (1)
// and a 24-bit one (2).
int hkpMoppDefaultAssembler::planRescales(MoppTreeNode* node, const MoppAssemblyState& parent,
                                          MoppAssemblyState& state) {
  const double scale = m_codeInfo.m_offset.w;
  if (node->m_isTerminal) {
    const int bits0 = state.m_bitsNeeded;
    float best = m_settings.m_triangleTolerance;
    for (int i = 0; i < 3; ++i) {
      node->m_doubleCut[i] = 1;
      const float t = m_settings.m_triangleAxisTolerance(i);
      const float ext = float(double(node->extent(i).m_max) - double(node->extent(i).m_min));
      if (t > ext && best > t) {
        // A thin triangle is culled at its own tolerance where that still shows at 24 bits.
        hkInt32 v = hkMath::truncToInt(float(double(t) * scale));
        // The tolerance shifted up 7 bits must reach 2^bits0 for the level to resolve it.
        // Otherwise the axis is marked for the 24-bit cut.
        if (shiftLeft(v, 7) >= (1 << bits0)) {
          best = t;
        } else {
          node->m_doubleCut[i] = 2;
        }
      }
    }
    hkInt32 v = hkMath::truncToInt(float(scale * double(0.9f) * double(best)));
    // Enough bits to resolve 0.9 of the chosen tolerance, plus 6 more; the box's own bits win if
    // larger.
    int bits = bitLength(hkUint32(v)) + 6;
    return bits0 > bits ? bits0 : bits;
  }

  MoppSplitNode* split = node->asSplit();
  // Only nodes shallower than half the bit length of the largest key rescale on their own, and
  // only when they could drop more than 2 bits.
  if (state.m_depth < m_rescaleDepthLimit && rescaleAmount(parent, state) > 2) node->m_rescale = 1;
  MoppRescaleInfo info;
  // The rescale changes state's shift and origin before the children derive from it.
  if (node->m_rescale) computeRescale(parent, state, info);

  MoppAssemblyState state1, state0;
  deriveChild(state, split->m_child1, state1);
  deriveChild(state, split->m_child0, state0);
  int r1 = 0, r0 = 0;
  // Each lambda writes only its own result and subtree, so both may run at once.
  Parallel::invokeIf(
      planInParallel(node), [&] { r1 = planRescales(split->m_child1, state, state1); },
      [&] { r0 = planRescales(split->m_child0, state, state0); });
  const int minChild = state0.m_bitsNeeded < state1.m_bitsNeeded ? state0.m_bitsNeeded : state1.m_bitsNeeded;

  // Starts two above the smallest box need, then drops to an unrescaled child's result where that
  // is lower.
  int result = (state.m_bitsNeeded < minChild ? state.m_bitsNeeded : minChild) + 2;
  MoppTreeNode* children[2] = {split->m_child0, split->m_child1};
  const int r[2] = {r0, r1};
  for (int c = 0; c < 2; ++c) {
    // A child needing fewer bits than this node's box is marked to rescale; planDoubleCuts and
    // emit apply it.
    if (r[c] < state.m_bitsNeeded) children[c]->m_rescale = 1;
    if (children[c]->m_rescale == 0 && result >= r[c]) result = r[c];
  }
  return result;
}

void hkpMoppDefaultAssembler::terminalCover(MoppTreeNode* node, const MoppAssemblyState& state) const {
  const double scale = m_codeInfo.m_offset.w;
  // One unit of the current level in world size; the tolerance is never finer than this.
  const float g = float(double(hkInt64(1) << (state.m_shift & 31)) / scale);
  for (int i = 0; i < 3; ++i) {
    float e = m_settings.m_triangleTolerance >= g ? m_settings.m_triangleTolerance : g;
    const float t = m_settings.m_triangleAxisTolerance(i);
    // An axis tolerance wider than the primitive along that axis, but not above e, replaces e.
    if (t > float(double(node->extent(i).m_max) - double(node->extent(i).m_min)) && t <= e) e = t;
    const hkInt32 w = hkMath::truncToInt(float(scale * double(e)));
    node->m_coverMin[i] = wrapSub(state.m_intMin[i], w);
    node->m_coverMax[i] = wrapAdd(wrapAdd(state.m_intMax[i], w), 1);
  }
}

// Once the children are done, their bound checks move up to this node where the child's cover
// already holds the box the check would need here. The moved check is cleared from the child, and
// the child's cover narrows this node's.
void hkpMoppDefaultAssembler::planDoubleCuts(MoppTreeNode* node, const MoppAssemblyState& parent,
                                             MoppAssemblyState& state) {
  if (node->m_isTerminal) {
    terminalCover(node, state);
    return;
  }
  MoppSplitNode* split = node->asSplit();
  MoppRescaleInfo info;
  if (node->m_rescale) computeRescale(parent, state, info);
  for (int i = 0; i < 3; ++i) {
    // Rounds the box out to whole level units: shift 4 with intMin 37 and intMax 50 gives 32 and
    // 64.
    state.m_alignedMin[i] = shiftLeft(shiftRight(state.m_intMin[i], state.m_shift), state.m_shift);
    state.m_alignedMax[i] =
        shiftLeft(wrapAdd(shiftRight(state.m_intMax[i], state.m_shift), 1), state.m_shift);
  }
  const int c = directionCode(split->m_cutDirection->m_normal);
  for (int i = 0; i < 3; ++i) {
    node->m_coverMin[i] = 0;
    // The cover starts unbounded and is intersected with the covers of children whose checks moved
    // up or were never needed.
    node->m_coverMax[i] = 0x7FFFFFFF;
  }

  // children[0] is child1, so child1 is handled first and gets its lower cover opened below.
  MoppTreeNode* children[2] = {split->m_child1, split->m_child0};
  MoppAssemblyState childStates[2];
  deriveChild(state, children[0], childStates[0]);
  deriveChild(state, children[1], childStates[1]);
  Parallel::invokeIf(
      planInParallel(node), [&] { planDoubleCuts(children[0], state, childStates[0]); },
      [&] { planDoubleCuts(children[1], state, childStates[1]); });
  // The node gathers what its children left, child1 first.
  for (int k = 0; k < 2; ++k) {
    MoppTreeNode* child = children[k];
    // The split itself bounds each child on its cut axis.
    if (c <= 2) {
      if (k == 0) {
        child->m_coverMin[c] = 0;
      } else {
        child->m_coverMax[c] = 0x7FFFFFFF;
      }
    }
    for (int i = 0; i < 3; ++i) {
      // An 8-bit check moves up when the child's cover holds this node's aligned box; a 24-bit
      // check already at the node is not lowered.
      if (child->m_doubleCut[i] == 1 && child->m_coverMin[i] <= state.m_alignedMin[i] &&
          child->m_coverMax[i] >= state.m_alignedMax[i]) {
        if (node->m_doubleCut[i] < 1) node->m_doubleCut[i] = 1;
        child->m_doubleCut[i] = 0;
      } else if (child->m_doubleCut[i] == 2 && child->m_coverMin[i] <= state.m_intMin[i] &&
                 child->m_coverMax[i] >= state.m_intMax[i]) {
        // A 24-bit check moves up only when the cover holds the exact integer box.
        node->m_doubleCut[i] = 2;
        child->m_doubleCut[i] = 0;
      }
      if (child->m_doubleCut[i] == 0) {
        // Only children with no check left on the axis bound this node's cover.
        if (child->m_coverMin[i] > node->m_coverMin[i]) node->m_coverMin[i] = child->m_coverMin[i];
        if (child->m_coverMax[i] < node->m_coverMax[i]) node->m_coverMax[i] = child->m_coverMax[i];
      }
    }
  }
}

// Turns the node's two world-space planes into byte cuts at the current level. cut1 comes from
// m_rightCut floored, and cut0 from m_leftCut floored plus one; both are clamped to 0..255.
void hkpMoppDefaultAssembler::computeCuts(const MoppSplitNode* node, const MoppAssemblyState& state,
                                          int& cut0, int& cut1) const {
  const double scale = m_codeInfo.m_offset.w;
  const hkVector4& n = node->m_cutDirection->m_normal;
  const double a = node->m_rightCut;
  const double b = node->m_leftCut;
  int nonZero = 0, negative = 0, axis = 0;
  for (int i = 0; i < 3; ++i) {
    if (n(i) != 0.0f) {
      ++nonZero;
      axis = i;
      if (n(i) < 0.0f) ++negative;
    }
  }
  if (nonZero == 1) {
    const double offset = m_codeInfo.m_offset(axis);
    const hkInt32 g = hkMath::floorToInt(float((a - offset) * scale));
    const hkInt32 h = hkMath::floorToInt(float((b - offset) * scale));
    // For shift 8, origin 0 and g = 1000, cut1 = 1000 >> 8 = 3.
    cut1 = clampByte(shiftRight(wrapSub(g, state.m_origin[axis]), state.m_shift));
    cut0 = clampByte(wrapAdd(shiftRight(wrapSub(h, state.m_origin[axis]), state.m_shift), 1));
    return;
  }
  // Diagonal: the level origin projected on the normal, then the distance in level units scaled
  // so that the machine can compare plain sums of level coordinates.
  const double invScale = float(1.0 / scale);
  double c = 0.0;
  for (int j = 0; j < 3; ++j) {
    const float p = float(double(m_codeInfo.m_offset(j)) + invScale * double(float(state.m_origin[j])));
    c += double(n(j)) * double(p);
  }
  const double cf = float(c);
  const double levelUnit = double(hkInt64(1) << (state.m_shift & 31));
  const double gl = (a - cf) * scale / levelUnit;
  const double hl = (b - cf) * scale / levelUnit;
  // The two constants depend only on whether two or three components are non-zero.
  const double k1 = nonZero == 2 ? double(1.4142135381698608) : double(1.7320507764816284);
  const double k2 = nonZero == 2 ? 0.5 : double(0.3333333432674408);
  // Each negative component adds 255 before the final scaling.
  const double w = 255.0 * negative;
  cut1 = clampByte(hkMath::floorToInt(float((gl * k1 + w) * k2)));
  cut0 = clampByte(wrapAdd(hkMath::floorToInt(float(k2 * (hl * k1 + w))), 1));
}

void hkpMoppDefaultAssembler::emitJump(hkpMoppCodeGenerator& out, int position) const {
  // A distance of 0 means the target already comes next, so no jump is written.
  const int j = out.getSize() - position;
  if (j > 0) writeNarrowest(out, kJump, hkUint32(j));
}

void hkpMoppDefaultAssembler::emitSplit(hkpMoppCodeGenerator& out, int cut0, int cut1, int direction,
                                        int position0, int position1) const {
  const int s = out.getSize();
  const int d1 = s - position1;
  if (direction <= 2) {
    const int d0 = s - position0;
    // The 16-bit split-jump carries both children's distances. It is used where child0 does not
    // come next or child1 is beyond 248 bytes, as long as both distances are under 65536.
    if ((d0 > 0 || d1 > 248) && d0 < 65536 && d1 < 65536) {
      out.write16(hkUint32(d1));
      out.write16(hkUint32(d0));
      out.writeByte(hkUint8(cut1));
      out.writeByte(hkUint8(cut0));
      out.writeByte(hkUint8(HK_MOPP_SPLIT_JUMP_X + direction));
      return;
    }
  }
  int target = position1;
  // Beyond 251 bytes, child1 is reached through a jump written here, and the offset byte points at
  // that jump.
  if (d1 > 251) {
    emitJump(out, position1);
    target = out.getSize();
  }
  emitJump(out, position0);
  const hkUint8 offset = hkUint8(out.getSize() - target);
  out.writeByte(offset);
  // Axis cuts exactly one apart, such as cut1 = 99 and cut0 = 100, use the shorter single-split
  // form.
  if (direction <= 2 && cut0 - cut1 == 1) {
    out.writeByte(hkUint8(cut1));
    out.writeByte(hkUint8(HK_MOPP_SINGLE_SPLIT_X + direction));
  } else {
    out.writeByte(hkUint8(cut1));
    out.writeByte(hkUint8(cut0));
    out.writeByte(hkUint8(HK_MOPP_SPLIT_X + direction));
  }
}

void hkpMoppDefaultAssembler::emitDoubleCuts(hkpMoppCodeGenerator& out, const MoppTreeNode* node,
                                             const MoppAssemblyState& state) const {
  for (int i = 0; i < 3; ++i) {
    if (node->m_doubleCut[i] == 1) {
      // Form 1 checks bounds in level units from the origin; form 2 checks the raw 24-bit integer
      // bounds. Operands are written before the opcode because code is written back to front.
      const hkInt32 lo = shiftRight(wrapSub(state.m_intMin[i], state.m_origin[i]), state.m_shift);
      const hkInt32 hi = wrapAdd(shiftRight(wrapSub(state.m_intMax[i], state.m_origin[i]), state.m_shift), 1);
      out.writeByte(hkUint8(hi));
      out.writeByte(hkUint8(lo));
      out.writeByte(hkUint8(HK_MOPP_DOUBLE_CUT_X + i));
    } else if (node->m_doubleCut[i] == 2) {
      out.write24(hkUint32(wrapAdd(state.m_intMax[i], 1)));
      out.write24(hkUint32(state.m_intMin[i]));
      out.writeByte(hkUint8(HK_MOPP_DOUBLE_CUT24_X + i));
    }
  }
}

void hkpMoppDefaultAssembler::emitTerminalNode(hkpMoppCodeGenerator& out, MoppTreeNode* node,
                                               const MoppAssemblyState& state) const {
  // The key is relative to the active terminal offset, in the narrowest terminal form.
  writeNarrowest(out, kTerminal, node->asTerminal()->m_primitive.m_key - state.m_terminalOffset);
  emitDoubleCuts(out, node, state);
  // Jumps to this node span from their own end down to this size.
  node->m_codePosition = out.getSize();
  node->m_emitted = 1;
}

// Writes the split, then an optional terminal reoffset, property, double cuts and rescale, in that
// order. Since code runs last-written first, the rescale runs before the split.
void hkpMoppDefaultAssembler::emitSplitNode(hkpMoppCodeGenerator& out, MoppSplitNode* node,
                                            const MoppAssemblyState& parent, const MoppAssemblyState& state,
                                            const MoppRescaleInfo& rescale) const {
  int cut0 = 0, cut1 = 0;
  computeCuts(node, state, cut0, cut1);
  emitSplit(out, cut0, cut1, directionCode(node->m_cutDirection->m_normal), node->m_child0->m_codePosition,
            node->m_child1->m_codePosition);

  if (state.m_terminalOffset != parent.m_terminalOffset) {
    writeNarrowest(out, kTerminalReoffset, state.m_terminalOffset - parent.m_terminalOffset);
  }

  const bool atRoot = state.m_depth == 0;
  // A property is written where every primitive below shares one value: at the root unless that
  // value is 0, and elsewhere only where the parent's primitives differ.
  if (state.m_propertySpan == 0 && (atRoot ? state.m_propertyMin != 0 : parent.m_propertySpan != 0)) {
    writeNarrowest(out, kProperty, state.m_propertyMin);
  }

  emitDoubleCuts(out, node, state);

  if (rescale.m_valid) {
    out.writeByte(hkUint8(rescale.m_delta[2]));
    out.writeByte(hkUint8(rescale.m_delta[1]));
    out.writeByte(hkUint8(rescale.m_delta[0]));
    // Amounts 1 to 4 select the scale opcode from HK_MOPP_SCALE1 on.
    out.writeByte(hkUint8(HK_MOPP_SCALE1 - 1 + rescale.m_amount));
  }
  node->m_codePosition = out.getSize();
  node->m_emitted = 1;
}

void hkpMoppDefaultAssembler::prepareSplit(MoppTreeNode* node, const MoppAssemblyState& parent,
                                           MoppAssemblyState& state, MoppRescaleInfo& rescale) const {
  rescale.m_valid = 0;
  if (node->m_rescale) computeRescale(parent, state, rescale);
  adjustTerminalOffset(node, parent, state);
}

// Sizes the subtree by writing it into scratch code. Returns its size within its chunk, with
// children moved out counted as chunk jumps.
int hkpMoppDefaultAssembler::measure(hkpMoppCodeGenerator& out, const MoppChunkingSettings& settings,
                                     MoppChunkOutput& chunks, MoppTreeNode* node,
                                     const MoppAssemblyState& parent, MoppAssemblyState& state) const {
  const int before = out.getSize();
  if (node->m_isTerminal) {
    emitTerminalNode(out, node, state);
    return out.getSize() - before;
  }
  MoppSplitNode* split = node->asSplit();
  MoppRescaleInfo rescale;
  prepareSplit(node, parent, state, rescale);
  state.m_terminalOffset = parent.m_terminalOffset;  // no terminal offsets while measuring

  MoppAssemblyState childState;
  deriveChild(state, split->m_child1, childState);
  const int m1 = measure(out, settings, chunks, split->m_child1, state, childState);
  deriveChild(state, split->m_child0, childState);
  const int m0 = measure(out, settings, chunks, split->m_child0, state, childState);
  const int beforeSplit = out.getSize();
  emitSplitNode(out, split, parent, state, rescale);
  const int mi = out.getSize() - beforeSplit;

  int total = m0 + mi + m1;
  int c0 = m0, c1 = m1;
  bool moved0 = false, moved1 = false;
  // Move the larger child into a chunk of its own, leaving a chunk jump in its place, until
  // the node's code fits its chunk.
  while (total >= settings.m_maxChunkSize - settings.m_safetyMargin && !(moved0 && moved1)) {
    // Each round adds one chunk entry; moved children are never picked again, since their c is 5.
    const int idx = chunks.m_chunks.getSize();
    MoppChunkEntry& entry = chunks.m_chunks.expandOne();
    const bool take0 = c0 > c1;
    int& c = take0 ? c0 : c1;
    const int m = take0 ? m0 : m1;
    // The chunk reserves the safety margin and a chunk jump beyond the child's code.
    entry.m_size = settings.m_safetyMargin + c + CHUNK_JUMP_SIZE;
    (take0 ? split->m_child0 : split->m_child1)->m_chunkIndex = idx;
    c = CHUNK_JUMP_SIZE;
    (take0 ? moved0 : moved1) = true;
    // With margin 20, maximum 512, mi 10, c0 400 and c1 300: total 710 moves child0, and the new
    // total 315 stops the loop.
    total = (moved0 && moved1) ? mi + 2 * CHUNK_JUMP_SIZE : mi + CHUNK_JUMP_SIZE + (take0 ? c1 : c0);
    // The scratch size and this node's position drop by the bytes saved, so the parent's sizes
    // count the jump instead of the child's code.
    out.shrink(m - CHUNK_JUMP_SIZE);
    node->m_codePosition -= m - CHUNK_JUMP_SIZE;
  }
  return total;
}

// Writes the subtree for real. A chunked node other than the one that starts its chunk becomes a
// JUMP_CHUNK32 whose operand is the chunk index. The jump is recorded in m_relocations, and a
// ChunkJob is queued to write the chunk later.
void hkpMoppDefaultAssembler::emit(hkpMoppCodeGenerator& out, MoppTreeNode* node,
                                   const MoppAssemblyState& parent, MoppAssemblyState& state,
                                   hkArray<ChunkJob>& chunks) const {
  if (node->m_chunkIndex > 0 && !state.m_chunkStarted) {
    // The subtree's own chunk is written later (emitChunk); here only the jump to it.
    const int idx = node->m_chunkIndex;
    ChunkJob& job = chunks.expandOne();
    job.m_node = node;
    job.m_parent = parent;
    job.m_state = state;
    // The job starts its chunk, so emitChunk writes the node's code instead of another jump.
    job.m_state.m_chunkStarted = 1;
    out.writeCommand32(HK_MOPP_JUMP_CHUNK32, hkUint32(idx));
    node->m_codePosition = out.getSize();
    node->m_emitted = 1;
    out.m_relocations.pushBack(MoppChunkRelocation{out.getSize(), idx});
    return;
  }
  if (node->m_isTerminal) {
    emitTerminalNode(out, node, state);
    return;
  }
  MoppSplitNode* split = node->asSplit();
  MoppRescaleInfo rescale;
  prepareSplit(node, parent, state, rescale);
  MoppAssemblyState childState;
  deriveChild(state, split->m_child1, childState);
  emit(out, split->m_child1, state, childState, chunks);
  deriveChild(state, split->m_child0, childState);
  emit(out, split->m_child0, state, childState, chunks);
  emitSplitNode(out, split, parent, state, rescale);
}

void hkpMoppDefaultAssembler::emitChunk(MoppChunkOutput& output, const ChunkJob& job,
                                        hkArray<ChunkJob>& chunks) const {
  MoppTreeNode* node = job.m_node;
  MoppChunkEntry& entry = output.m_chunks[node->m_chunkIndex];
  // The node keeps the position of its jump in the outer code, as when its chunk was written first.
  const hkInt32 position = node->m_codePosition;
  // The capacity is the size measure reserved for this chunk.
  hkpMoppCodeGenerator inner(entry.m_size);
  MoppAssemblyState state = job.m_state;
  emit(inner, node, job.m_parent, state, chunks);
  // Copying into a second generator pads the code to a multiple of 4 and rebases its relocations.
  KitRef<hkpMoppCodeGenerator> chunk(new hkpMoppCodeGenerator(entry.m_size));
  appendChunkCode(*chunk, inner);
  entry.m_generator = std::move(chunk);
  // Positions inside the chunk mean nothing to the outer code, so the jump's position is kept.
  node->m_codePosition = position;
}

// Places source's code in front of destination's, in execution order. Padding is written first, so
// source's size plus padding is a multiple of 4; a size of 6 gets 2 bytes. Relocations count from
// the end and are moved by the bytes already in destination.
void hkpMoppDefaultAssembler::appendChunkCode(hkpMoppCodeGenerator& destination,
                                              const hkpMoppCodeGenerator& source) {
  const int size = source.getSize();
  destination.writePadding((-size) & 3);
  const hkUint8* code = source.getCode();
  for (int i = size - 1; i >= 0; --i) destination.writeByte(code[i]);
  const int shift = destination.getSize() - size;
  for (const MoppChunkRelocation& r : source.m_relocations) {
    destination.m_relocations.pushBack(MoppChunkRelocation{r.m_position + shift, r.m_chunkIndex});
  }
}

void hkpMoppDefaultAssembler::emitTree(MoppTreeNode* root) {
  if (!root) return;
  computeCodeInfo(root, m_codeInfo);
  // Half the bit length of the largest key bounds the depth at which planRescales starts a
  // rescale.
  m_rescaleDepthLimit = bitLength(root->m_maxKey) >> 1;

  MoppAssemblyState base, rootState;
  initBaseState(root, base);
  deriveChild(base, root, rootState);
  planRescales(root, base, rootState);
  // planRescales changed rootState's shift and origin, so each pass starts from a fresh copy.
  deriveChild(base, root, rootState);
  planDoubleCuts(root, base, rootState);

  // Without chunking the whole tree goes into one piece of code.
  MoppChunkingSettings unchunked;
  unchunked.m_maxChunkSize = 0x7FFFFFFF;
  unchunked.m_safetyMargin = 0;
  MoppChunkOutput unchunkedOutput;
  const bool chunked = m_chunkingSettings != nullptr;
  const MoppChunkingSettings& settings = chunked ? *m_chunkingSettings : unchunked;
  MoppChunkOutput& output = chunked ? *m_chunkOutput : unchunkedOutput;

  root->m_chunkIndex = 0;
  // Entry 0 stands for the root code; measure appends the other chunks after it.
  output.m_chunks.expandOne();
  {
    hkpMoppCodeGenerator scratch(SCRATCH_CAPACITY);
    deriveChild(base, root, rootState);
    measure(scratch, settings, output, root, base, rootState);
  }

  clearEmitted(root);

  hkpMoppCodeGenerator rootChunk(SCRATCH_CAPACITY);
  deriveChild(base, root, rootState);
  hkArray<ChunkJob> chunks;
  emit(rootChunk, root, base, rootState, chunks);
  // Every chunk is code of its own, written into its own entry of the chunk output from its own
  // nodes: the chunks met in one round are written in parallel, and those they jump to in the next.
  while (!chunks.isEmpty()) {
    hkArray<ChunkJob> next;
    // Jobs go out in blocks of kChunksPerPiece. Each block gathers the jobs its chunks meet, and
    // these are joined into the next round.
    Parallel::forBlocksJoined<hkArray<ChunkJob>>(
        chunks.getSize(), kChunksPerPiece,
        [&](int begin, int end, hkArray<ChunkJob>& found) {
          for (int i = begin; i < end; ++i) emitChunk(output, chunks[i], found);
        },
        [&](const hkArray<ChunkJob>& found) { next.append(found.getData(), found.getSize()); });
    chunks.swap(next);
  }
  // The root code goes after everything already in m_generator, in execution order.
  appendChunkCode(*m_generator, rootChunk);

  if (chunked) {
    // Chunk 0 shares the finished generator and takes its size.
    output.m_chunks[0].m_generator = KitRef<hkpMoppCodeGenerator>::share(m_generator);
    output.m_chunks[0].m_size = m_generator->getSize();
  }
}
