#include "collide/mopp/hkpMoppDefaultSplitter.h"

#include <utility>
#include <vector>

#include "collide/mopp/hkpMoppAssembler.h"
#include "collide/mopp/hkpMoppMediator.h"
#include "kit/Parallel.h"
#include "kit/hkError.h"
#include "kit/hkMath.h"
#include "kit/hkWorkBlock.h"

namespace {

constexpr int kNoCutWarning = int(0xABBA2344u);
constexpr const char* kNoCutFile = ".\\Collide\\Mopp\\Builder\\Splitter\\hkpMoppDefaultSplitter";
constexpr int kNoCutLine = 773;
// The two children of a node over at least this many records are built at once.
constexpr int kParallelSubtreeRecords = 2048;
// A sort whose two sides both hold at least this many records sorts them at once.
constexpr int kParallelSortRecords = 32768;

// The entries of a straddler list from the kit heap, for as long as this lives.
class StraddlerEntries {
 public:
  StraddlerEntries(MoppStraddlerList& list, int capacity)
      : m_list(list), m_block(capacity * int(sizeof(MoppPrimitiveRecord*)), hkWorkBlock::HEAP) {
    list.m_capacity = capacity;
    list.m_entries = static_cast<MoppPrimitiveRecord**>(m_block.get());
  }
  ~StraddlerEntries() { m_list.m_entries = nullptr; }
  StraddlerEntries(const StraddlerEntries&) = delete;
  StraddlerEntries& operator=(const StraddlerEntries&) = delete;

 private:
  MoppStraddlerList& m_list;
  hkWorkBlock m_block;
};

int significantBits(hkUint32 n) {
  int bits = 0;
  while (n != 0) {
    ++bits;
    n >>= 1;
  }
  return bits;
}

}  // namespace

hkpMoppDefaultSplitter::hkpMoppDefaultSplitter() = default;

MoppTreeNode* hkpMoppDefaultSplitter::releaseNode(MoppTreeNode* node) {
  if (node == nullptr) return node;
  std::lock_guard<std::mutex> hold(m_freeLock);
  m_anyFree = true;
  if (node->m_isTerminal) {
    node->m_parent = m_freeTerminalHead;
    m_freeTerminalHead = static_cast<MoppTerminalNode*>(node);
    ++m_freeTerminalCount;
  } else {
    node->m_parent = m_freeSplitHead;
    m_freeSplitHead = static_cast<MoppSplitNode*>(node);
    ++m_freeSplitCount;
  }
  return node;
}

int hkpMoppDefaultSplitter::freeNodeCount() {
  return freeSplitNodeCount() + freeTerminalNodeCount();
}

int hkpMoppDefaultSplitter::freeSplitNodeCount() const {
  std::lock_guard<std::mutex> hold(m_freeLock);
  const int root = m_rootContext ? m_rootContext->m_splitHigh - m_rootContext->m_splitLow : 0;
  return m_leftSplits + root + m_freeSplitCount;
}

int hkpMoppDefaultSplitter::freeTerminalNodeCount() const {
  std::lock_guard<std::mutex> hold(m_freeLock);
  const int root = m_rootContext ? m_rootContext->m_terminalHigh - m_rootContext->m_terminalLow : 0;
  return m_leftTerminals + root + m_freeTerminalCount;
}

MoppTreeNode* hkpMoppDefaultSplitter::splitTree(hkpMoppMediator* mediator, hkpMoppCostFunction* costFunction,
                                                hkpMoppAssembler* assembler,
                                                const MoppSplitterSettings& settings,
                                                const MoppSplitterWorkAreas& areas) {
  m_mediator = mediator;
  m_costFunction = costFunction;
  m_assembler = assembler;
  m_settings = &settings;
  const int n = mediator->primitiveCount();
  m_rootBits = significantBits(hkUint32(n));

  const int poolSize = n + settings.m_spareBudget;
  m_freeSplitHead = nullptr;
  m_freeTerminalHead = nullptr;
  m_freeSplitCount = 0;
  m_freeTerminalCount = 0;
  m_anyFree = false;
  m_leftSplits = 0;
  m_leftTerminals = 0;
  m_splitPool = areas.m_splitNodes;
  m_terminalPool = areas.m_terminalNodes;

  m_numCutDirections = assembler->cutDirectionCount();
  m_cutDirections = assembler->cutDirections();

  // The list holds at most k + 1 entries before a record is inserted, k <= maxStraddlers.
  MoppStraddlerList straddlers;
  MoppTreeNode* root = nullptr;
  {
    StraddlerEntries entries(straddlers, hkMath::max2(settings.m_maxStraddlers, 0) + 2);
    // Never hand out nodes beyond the areas actually given.
    const int nodes = hkMath::max2(0, hkMath::min2(poolSize, areas.m_nodeCapacity));
    SplitContext context{&straddlers, 0, nodes, 0, nodes};
    m_rootContext = &context;
    m_root = nullptr;
    MoppPrimitiveRange range;
    range.m_first = areas.m_primitives;
    range.m_count = n;
    range.m_spareBudget =
        hkMath::max2(0, hkMath::min2(settings.m_spareBudget, areas.m_primitiveCapacity - n));
    root = splitNode(nullptr, range, 0, 0, context);

    // A failed tree is never emitted: the caller gets no code rather than code over a partial tree.
    if (root != nullptr) assembler->emitTree(root);
    std::lock_guard<std::mutex> hold(m_freeLock);
    m_leftSplits += context.m_splitHigh - context.m_splitLow;
    m_leftTerminals += context.m_terminalHigh - context.m_terminalLow;
    m_rootContext = nullptr;
  }
  return root;
}

MoppTreeNode* hkpMoppDefaultSplitter::failNode(MoppSplitNode* node) {
  HK_WARN_AT(kNoCutWarning, kNoCutFile, kNoCutLine, "Could not find splitting plane for child");
  releaseNode(node);
  return nullptr;
}

MoppTreeNode* hkpMoppDefaultSplitter::splitNode(MoppSplitNode* parent, const MoppPrimitiveRange& range,
                                                int side, int depth, SplitContext& context) {
  if (range.m_count == 1) {
    MoppTerminalNode* terminal = makeTerminalNode(parent, range, context);
    return terminal != nullptr ? terminal : failNode(nullptr);
  }
  // An empty range has no position to cut at; fail it before touching its (absent) records.
  if (range.m_count <= 0) return failNode(nullptr);

  MoppSplitNode* node = makeSplitNode(context);
  if (node == nullptr) return failNode(nullptr);
  node->m_initialCount = range.m_count;
  node->m_parent = parent;
  if (parent == nullptr) {
    m_root = node;
  } else {
    if (side == 1) {
      parent->m_child1 = node;
    } else {
      parent->m_child0 = node;
    }
    for (int k = 0; k < 3; ++k) node->extent(k) = parent->extent(k);
  }

  int axes[3];
  float penalties[3];
  rankAxes(parent, axes, penalties);

  MoppPrimitiveRecord* records = range.m_first;
  const int count = range.m_count;
  const MoppCutDirection* lastProjected = nullptr;
  for (int a = 0; a < 3; ++a) {
    const int k = axes[a];
    const MoppCutDirection* direction = &m_cutDirections[k];
    if (node->m_bestCost < float(double(penalties[a]) + double(direction->m_cost))) {
      // Too dear to sweep, but the node still needs its extent along the remaining axes.
      for (int b = a; b < 3; ++b) {
        const int axis = axes[b];
        MoppExtent& extent = node->extent(axis);
        m_mediator->projectExtent(m_cutDirections[axis].m_normal, axis, records, count, extent.m_min,
                                  extent.m_max);
      }
      break;
    }
    MoppExtent& extent = node->extent(k);
    m_mediator->projectAndStore(direction->m_normal, k, records, count, extent.m_min, extent.m_max);
    lastProjected = direction;
    sortPrimitivesByMin(records, 0, count - 1);
    sweepDirection(node, direction, range, extent, depth, *context.m_straddlers);
    if (node->m_cutDirection == nullptr) return failNode(node);
  }

  for (int d = 3; d < m_numCutDirections; ++d) {
    const MoppCutDirection* direction = &m_cutDirections[d];
    if (direction->m_cost > node->m_bestCost) break;
    MoppExtent extent;
    m_mediator->projectAndStore(direction->m_normal, d, records, count, extent.m_min, extent.m_max);
    lastProjected = direction;
    sortPrimitivesByMin(records, 0, count - 1);
    sweepDirection(node, direction, range, extent, depth, *context.m_straddlers);
  }

  computeNodeInfo(range, node);

  if (node->m_cutDirection != lastProjected) {
    MoppExtent extent;
    m_mediator->projectAndStore(node->m_cutDirection->m_normal, node->m_cutDirection->m_index, records, count,
                                extent.m_min, extent.m_max);
  }

  MoppPrimitiveRange range0;
  MoppPrimitiveRange range1;
  if (!distributePrimitives(range, node, depth, range0, range1)) return failNode(node);

  splitChildren(node, range0, range1, depth, context);
  if (node->m_child0 != nullptr && node->m_child1 != nullptr) return node;
  releaseNode(node);
  return nullptr;
}

void hkpMoppDefaultSplitter::splitChildren(MoppSplitNode* node, const MoppPrimitiveRange& range0,
                                           const MoppPrimitiveRange& range1, int depth,
                                           SplitContext& context) {
  if (range0.m_count + range1.m_count < kParallelSubtreeRecords || range0.m_count < 2 || range1.m_count < 2) {
    MoppTreeNode* child1 = splitNode(node, range1, 1, depth + 1, context);
    node->m_child1 = child1;
    MoppTreeNode* child0 = splitNode(node, range0, 0, depth + 1, context);
    node->m_child0 = child0;
    return;
  }
  // Built at once: the children work on separate record ranges and write separate child fields,
  // and child0 takes the lowest parts of this context's pools, as many nodes as its subtree can
  // need: a subtree over s record slots (records and spare ones) has at most s terminals and s - 1
  // split nodes, and this context holds enough for the node's subtree. The parts follow from the
  // ranges alone, so the nodes are the same for any number of threads; the tree is emitted only
  // when complete, so its bytes do not depend on node addresses either.
  const int slots0 = range0.m_count + range0.m_spareBudget;
  MoppStraddlerList straddlers0;
  SplitContext context0{&straddlers0, context.m_splitLow, 0, context.m_terminalLow, 0};
  context0.m_splitHigh = hkMath::min2(context.m_splitHigh, context.m_splitLow + slots0 - 1);
  context0.m_terminalHigh = hkMath::min2(context.m_terminalHigh, context.m_terminalLow + slots0);
  context.m_splitLow = context0.m_splitHigh;
  context.m_terminalLow = context0.m_terminalHigh;
  MoppTreeNode* child0 = nullptr;
  MoppTreeNode* child1 = nullptr;
  Parallel::invoke([&] { child1 = splitNode(node, range1, 1, depth + 1, context); },
                   [&] {
                     StraddlerEntries entries(straddlers0, context.m_straddlers->m_capacity);
                     child0 = splitNode(node, range0, 0, depth + 1, context0);
                   });
  node->m_child1 = child1;
  node->m_child0 = child0;
  std::lock_guard<std::mutex> hold(m_freeLock);
  m_leftSplits += context0.m_splitHigh - context0.m_splitLow;
  m_leftTerminals += context0.m_terminalHigh - context0.m_terminalLow;
}

void hkpMoppDefaultSplitter::rankAxes(const MoppSplitNode* parent, int axes[3], float penalties[3]) const {
  if (parent == nullptr) {
    for (int k = 0; k < 3; ++k) {
      axes[k] = k;
      penalties[k] = 0.0f;
    }
    return;
  }
  float e[3];
  for (int k = 0; k < 3; ++k) {
    e[k] = float(double(parent->extent(k).m_max) - double(parent->extent(k).m_min));
  }
  // The parent just cut across its cut axis, so that axis is likely short in the child already.
  const int parentAxis = parent->m_cutDirection->m_index;
  if (parentAxis >= 0 && parentAxis < 3) e[parentAxis] = float(double(e[parentAxis]) * double(0.66f));

  float best = 0.0f;
  int first = 0;
  for (int k = 0; k < 3; ++k) {
    if (e[k] > best) {
      best = e[k];
      first = k;
    }
  }
  int second = (first + 1) % 3;
  int third = (first + 2) % 3;
  if (e[third] > e[second]) std::swap(second, third);
  axes[0] = first;
  axes[1] = second;
  axes[2] = third;
  penalties[0] = 0.0f;
  for (int a = 1; a < 3; ++a) {
    // best = 0 gives NaN penalties; a NaN never compares below the best cost, so no axis is skipped.
    const float t = float(double(float(double(best) - double(e[axes[a]]))) / double(best));
    const double t3 = double(t) * double(t) * double(t);
    penalties[a] = float(double(float(16.0 * t3)) * double(0.05f));
  }
}

void hkpMoppDefaultSplitter::sweepDirection(MoppSplitNode* node, const MoppCutDirection* direction,
                                            const MoppPrimitiveRange& range, const MoppExtent& extent,
                                            int depth, MoppStraddlerList& straddlers) {
  const hkpMoppCostFunction& cost = *m_costFunction;
  const MoppCostWeights& weights = cost.getWeights();
  MoppSweepState state;
  cost.initSweepState(state, depth, m_rootBits, extent.m_min, extent.m_max, range.m_count);

  MoppPrimitiveRecord* records = range.m_first;
  const int count = range.m_count;
  const int k = hkMath::max2(0, hkMath::min2(range.m_spareBudget, m_settings->m_maxStraddlers));
  const int half = m_settings->m_candidateWindow >> 1;
  const bool windowed = m_settings->m_windowedSearch > 0;
  const double directionCost = direction->m_cost;
  const float keySpanBonus = float(double(-0.03f) * double(weights.m_keySpanWeight));
  const double splitWeight = weights.m_splitWeight;
  const double overlapWeight = weights.m_overlapWeight;
  const double invCount = state.invCount;
  const double invExtent = state.invExtent;

  MoppStraddlerList& list = straddlers;
  list.clear();
  int lastBest = 0;
  hkUint32 minKey = records[0].m_key;
  hkUint32 maxKey = minKey;

  for (int i = 0; i < count; ++i) {
    MoppPrimitiveRecord* record = &records[i];
    const float plane = record->m_min;
    const hkUint32 key = record->m_key;
    if (key < minKey) minKey = key;
    if (key > maxKey) maxKey = key;

    list.removeBelow(plane);
    while (list.m_count > k + 1) list.removeLast();

    const float bonus = (maxKey - minKey) < 16u ? keySpanBonus : 0.0f;
    const float base = float(directionCost + double(cost.rightCutTerm(state, plane)) + double(bonus));
    float bestHere = 1e7f;

    // Prices the cut that puts candidate c (index j of the list) at the top of the lower child.
    auto evaluate = [&](const MoppPrimitiveRecord* candidate, int j, int* lo) {
      const int leftCount = i;
      const int rightCount = count - i + j;
      const float cutMax = candidate->m_max;
      const float split = float(double(float(double(j) * invCount)) * 5.0 * splitWeight);
      const float overlap =
          float(double(float(double(float(double(cutMax) - double(plane))) * invExtent)) * overlapWeight);
      const double terms = double(cost.balanceTerm(state, leftCount, rightCount)) +
                           double(cost.leftCutTerm(state, cutMax)) + double(split) + double(overlap);
      const float total = float(double(float(terms)) + double(base));
      if (total < bestHere) {
        bestHere = total;
        lastBest = j;
        if (total < node->m_bestCost) {
          node->m_bestCost = total;
          node->m_rightCut = plane;
          node->m_cutDirection = direction;
          node->m_leftCut = cutMax;
          if (lo != nullptr) *lo = hkMath::max2(0, hkMath::min2(*lo, j - half));
        }
      }
    };

    if (list.m_count == 0) {
      if (list.m_lastRemoved != nullptr) {
        evaluate(list.m_lastRemoved, 0, nullptr);
        --lastBest;
      }
    } else if (!(node->m_bestCost < base)) {
      int hi = list.m_count;
      int lo = 0;
      if (windowed) {
        hi = hkMath::min2(lastBest + half, list.m_count);
        lo = hkMath::max2(lastBest - half, 0);
      }
      for (int j = hi - 1; j >= lo; --j) evaluate(list.m_entries[j], j, &lo);
      --lastBest;
    }

    list.insertByMax(record);
  }
  list.clear();
}

bool hkpMoppDefaultSplitter::distributePrimitives(const MoppPrimitiveRange& range, MoppSplitNode* node,
                                                  int depth, MoppPrimitiveRange& range0,
                                                  MoppPrimitiveRange& range1) {
  // Slots relative to the range's first record: lower group [0, cur), unprocessed [cur, end),
  // free [end, upperStart), upper group [upperStart, bothStart), both group [bothStart, slotEnd).
  MoppPrimitiveRecord* rec = range.m_first;
  const int initialCount = range.m_count;
  const int slotEnd = initialCount + range.m_spareBudget;
  int cur = 0;
  int end = initialCount;
  int upperStart = slotEnd;
  int bothStart = slotEnd;
  int budget = range.m_spareBudget;

  const float rightCut = node->m_rightCut;
  const float leftCut = node->m_leftCut;
  const MoppCutDirection* direction = node->m_cutDirection;
  hkVector4 negated;
  negated.setNeg(direction->m_normal);
  const float splitPlane = float((double(leftCut) + double(rightCut)) * 0.5);

  while (cur < end) {
    const bool startsBelow = rec[cur].m_min < rightCut;
    const bool endsAbove = rec[cur].m_max > leftCut;
    if (startsBelow && !endsAbove) {
      ++cur;
    } else if (!startsBelow && endsAbove) {
      --upperStart;
      --end;
      if (cur != upperStart) {
        const MoppPrimitiveRecord saved = rec[end];
        rec[upperStart] = rec[cur];
        rec[cur] = saved;
      }
    } else if (!startsBelow) {
      --upperStart;
      --bothStart;
      --end;
      const MoppPrimitiveRecord savedCur = rec[cur];
      const MoppPrimitiveRecord savedEnd = rec[end];
      rec[upperStart] = rec[bothStart];
      rec[bothStart] = savedCur;
      if (cur != end) rec[cur] = savedEnd;
    } else {
      // The free slots always number the remaining budget. Finite input never runs out (a cut
      // never counts more straddlers than the budget); unordered (NaN) extents might.
      if (budget <= 0) return false;
      --budget;
      --upperStart;
      m_mediator->splitPrimitive(&rec[cur], direction->m_normal, splitPlane, depth, &rec[upperStart]);
      m_mediator->splitPrimitive(&rec[cur], negated, -splitPlane, depth, &rec[cur]);
      ++cur;
    }
  }

  assignOverlapGroup(rec, node, end, upperStart, bothStart, slotEnd);

  const int lowerCount = end;
  const int spare0 = hkMath::truncToInt(float(double(lowerCount) * double(budget) / double(initialCount)));
  const int spare1 = budget - spare0;
  const int upperCount = slotEnd - upperStart;
  MoppPrimitiveRecord* first1 = rec + lowerCount + spare0;
  if (spare1 != 0) {
    for (int i = 0; i < upperCount; ++i) first1[i] = rec[upperStart + i];
  }
  range0.m_first = rec;
  range0.m_count = lowerCount;
  range0.m_spareBudget = spare0;
  range1.m_first = first1;
  range1.m_count = upperCount;
  range1.m_spareBudget = spare1;
  return true;
}

void hkpMoppDefaultSplitter::assignOverlapGroup(MoppPrimitiveRecord* rec, const MoppSplitNode* node, int& end,
                                                int& upperStart, int& bothStart, int slotEnd) {
  const int bothCount = slotEnd - bothStart;
  if (bothCount == 0) return;

  // Order the group along the node's longest other axis.
  const int cutIndex = node->m_cutDirection->m_index;
  float best = 0.0f;
  int axis = 0;
  for (int k = 0; k < 3; ++k) {
    if (k == cutIndex) continue;
    const float e = float(double(node->extent(k).m_max) - double(node->extent(k).m_min));
    if (e > best) {
      best = e;
      axis = k;
    }
  }
  MoppExtent extent;
  m_mediator->projectAndStore(m_cutDirections[axis].m_normal, axis, rec + bothStart, bothCount, extent.m_min,
                              extent.m_max);
  if (bothCount > 1) sortPrimitivesByMin(rec + bothStart, 0, bothCount - 1);

  bool toLower = end < bothStart - upperStart;
  while (bothStart < slotEnd) {
    const int lower = end;
    const int upper = bothStart - upperStart;
    const bool down = toLower ? (lower < 4 * upper) : (4 * lower < upper);
    if (down) {
      // The last record of the group joins the lower group; the examined one takes its slot.
      const MoppPrimitiveRecord savedLast = rec[slotEnd - 1];
      rec[slotEnd - 1] = rec[bothStart];
      const MoppPrimitiveRecord savedUpper = rec[upperStart];
      rec[end] = savedLast;
      rec[bothStart] = savedUpper;
      ++end;
      ++upperStart;
      ++bothStart;
      toLower = true;
    } else {
      ++bothStart;
      toLower = false;
    }
  }
}

namespace {

// Where the sort below leaves the records of a range of n equal minima: target[x] for the record
// at offset x. Each pass exchanges the range end for end (reversing it, an odd middle staying) and
// then sorts the two halves of length h = n / 2 alike. Since the order of a half commutes with
// reversing that half, the order of n follows from the order F of h: offset x of the first half
// goes to n - 1 - F[x], offset y of the second half to h - 1 - F[y].
void equalMinimaOrder(int n, std::vector<int>& target) {
  target.resize(std::size_t(n));
  int lengths[32];
  int levels = 0;
  for (int m = n; m > 1; m /= 2) lengths[levels++] = m;
  target[0] = 0;
  while (levels > 0) {
    const int len = lengths[--levels], h = len / 2;
    for (int y = 0; y < h; ++y) target[std::size_t(len - h + y)] = h - 1 - target[std::size_t(y)];
    if (len & 1) target[std::size_t(h)] = h;
    for (int x = 0; x < h; ++x) target[std::size_t(x)] = len - 1 - target[std::size_t(x)];
  }
}

// One Hoare partition pass of [i, j] around p, leaving i and j where the plain scan loop
//   do { while (a[i] < p) ++i; while (p < a[j]) --j; if (j < i) break;
//        if (j != i) swap(a[i], a[j]); ++i; --j; } while (i <= j);
// leaves them, with the same exchanges. While the unscanned middle holds two disjoint blocks, the
// records each scan would stop at are found a block at a time without branches, and the k-th stop
// from the left is exchanged with the k-th from the right, as that loop pairs them; both blocks
// only see records no exchange has touched yet. Runs already on their side are passed by plain
// scans first, as sorted input is common. The crossing is left to the loop itself.
template <int kBlock>
void partitionByMin(MoppPrimitiveRecord* a, float p, int& i, int& j) {
  unsigned char offsetsL[kBlock];
  unsigned char offsetsR[kBlock];
  int l = i;  // first record of the left block
  int r = j;  // last record of the right block
  int countL = 0, startL = 0, countR = 0, startR = 0;
  for (;;) {
    if (countL == 0)
      while (r - l + 1 >= 2 * kBlock && a[l].m_min < p) ++l;
    if (countR == 0)
      while (r - l + 1 >= 2 * kBlock && p < a[r].m_min) --r;
    if (r - l + 1 < 2 * kBlock) break;
    if (countL == 0) {
      startL = 0;
      const MoppPrimitiveRecord* block = a + l;
      for (int t = 0; t < kBlock; ++t) {
        offsetsL[countL] = static_cast<unsigned char>(t);
        countL += !(block[t].m_min < p);
      }
    }
    if (countR == 0) {
      startR = 0;
      const MoppPrimitiveRecord* block = a + r;
      for (int t = 0; t < kBlock; ++t) {
        offsetsR[countR] = static_cast<unsigned char>(t);
        countR += !(p < block[-t].m_min);
      }
    }
    const int pairs = countL < countR ? countL : countR;
    if (pairs > 0) {
      for (int m = 0; m < pairs; ++m) std::swap(a[l + offsetsL[startL + m]], a[r - offsetsR[startR + m]]);
      // Where the loop stands after this exchange; it stops here when the two have crossed.
      i = l + offsetsL[startL + pairs - 1] + 1;
      j = r - offsetsR[startR + pairs - 1] - 1;
    }
    startL += pairs;
    countL -= pairs;
    startR += pairs;
    countR -= pairs;
    if (countL == 0) l += kBlock;
    if (countR == 0) r -= kBlock;
  }
  if (i > j) return;
  // The loop's scans would pass every record between there and the next stop found, if any.
  i = countL > 0 ? l + offsetsL[startL] : l;
  j = countR > 0 ? r - offsetsR[startR] : r;
  do {
    while (a[i].m_min < p) ++i;
    while (p < a[j].m_min) --j;
    if (j < i) break;
    if (j != i) std::swap(a[i], a[j]);
    ++i;
    --j;
  } while (i <= j);
}

}  // namespace

void hkpMoppDefaultSplitter::sortPrimitivesByMin(MoppPrimitiveRecord* records, int lo, int hi) {
  // Copies of one primitive (equal minima throughout) would take every exchange of every pass;
  // their final order is worked out directly. It pairs the offsets up (applying it twice gives
  // back the start), so it is carried out by exchanges too.
  constexpr int kShortRange = 64;  // sorted as fast as checked
  bool allEqual = hi - lo >= kShortRange && records[hi].m_min == records[lo].m_min;
  for (int k = lo + 1; allEqual && k < hi; ++k) allEqual = records[k].m_min == records[lo].m_min;
  if (allEqual) {
    thread_local std::vector<int> target;
    const int n = hi - lo + 1;
    equalMinimaOrder(n, target);
    for (int x = 0; x < n; ++x) {
      const int y = target[std::size_t(x)];
      if (x < y) std::swap(records[lo + x], records[lo + y]);
    }
    return;
  }
  sortRangeByMin(records, lo, hi);
}

void hkpMoppDefaultSplitter::sortRangeByMin(MoppPrimitiveRecord* records, int lo, int hi) {
  // Each partition is final, so sorting the smaller side first and looping on the larger gives the
  // same order as any other order of the sub-sorts while bounding the recursion depth; sides sorted
  // at once are both large, which bounds that depth too.
  while (lo < hi) {
    int i = lo;
    int j = hi;
    // Small blocks keep most of the many short ranges off the branching loop.
    const float p = records[(lo + hi) >> 1].m_min;
    if (hi - lo >= 2048) {
      partitionByMin<128>(records, p, i, j);
    } else {
      partitionByMin<16>(records, p, i, j);
    }
    if (j - lo >= kParallelSortRecords && hi - i >= kParallelSortRecords) {
      // Two large sides are sorted at once; they hold separate records.
      Parallel::invoke([=] { sortRangeByMin(records, lo, j); }, [=] { sortRangeByMin(records, i, hi); });
      return;
    }
    if (j - lo < hi - i) {
      if (lo < j) sortRangeByMin(records, lo, j);
      lo = i;
    } else {
      if (i < hi) sortRangeByMin(records, i, hi);
      hi = j;
    }
  }
}

MoppSplitNode* hkpMoppDefaultSplitter::makeSplitNode(SplitContext& context) {
  MoppSplitNode* node = nullptr;
  if (m_anyFree) {
    std::lock_guard<std::mutex> hold(m_freeLock);
    node = m_freeSplitHead;
    if (node != nullptr) {
      m_freeSplitHead = static_cast<MoppSplitNode*>(node->m_parent);
      --m_freeSplitCount;
    }
  }
  if (node == nullptr) {
    if (context.m_splitHigh <= context.m_splitLow) return nullptr;
    node = &m_splitPool[--context.m_splitHigh];
  }
  node->resetWorkFields();
  node->m_isTerminal = false;
  node->m_bestCost = 1e6f;
  node->m_rightCut = 1e10f;
  node->m_child0 = nullptr;
  node->m_child1 = nullptr;
  node->m_cutDirection = nullptr;
  return node;
}

MoppTerminalNode* hkpMoppDefaultSplitter::makeTerminalNode(MoppSplitNode* parent,
                                                           const MoppPrimitiveRange& range,
                                                           SplitContext& context) {
  MoppTerminalNode* node = nullptr;
  if (m_anyFree) {
    std::lock_guard<std::mutex> hold(m_freeLock);
    node = m_freeTerminalHead;
    if (node != nullptr) {
      m_freeTerminalHead = static_cast<MoppTerminalNode*>(node->m_parent);
      --m_freeTerminalCount;
    }
  }
  if (node == nullptr) {
    if (context.m_terminalHigh <= context.m_terminalLow) return nullptr;
    node = &m_terminalPool[--context.m_terminalHigh];
  }
  node->resetWorkFields();
  node->m_isTerminal = true;
  node->m_parent = parent;
  node->m_primitive = *range.m_first;
  computeNodeInfo(range, node);
  for (int k = 0; k < 3; ++k) {
    MoppExtent& extent = node->extent(k);
    m_mediator->projectExtent(m_cutDirections[k].m_normal, k, range.m_first, range.m_count, extent.m_min,
                              extent.m_max);
  }
  return node;
}

void hkpMoppDefaultSplitter::computeNodeInfo(const MoppPrimitiveRange& range, MoppTreeNode* node) {
  node->m_primitiveCount = range.m_count;
  hkUint32 minKey = 0xFFFFFFFFu;
  hkUint32 maxKey = 0;
  int propertyCount = 0;
  hkUint32 propertyMin = 0xFFFFFFFFu;
  hkUint32 propertyMax = 0;
  for (int i = 0; i < range.m_count; ++i) {
    const MoppPrimitiveRecord& record = range.m_first[i];
    if (record.m_key < minKey) minKey = record.m_key;
    if (record.m_key > maxKey) maxKey = record.m_key;
    hkUint32 values[hkpMoppMediator::MAX_PRIMITIVE_PROPERTIES] = {};
    const int n = m_mediator->primitiveProperties(record, values);
    if (n > propertyCount) propertyCount = n;
    if (n > 0) {
      if (values[0] < propertyMin) propertyMin = values[0];
      if (values[0] > propertyMax) propertyMax = values[0];
    }
  }
  node->m_minKey = minKey;
  node->m_maxKey = maxKey;
  node->m_propertyCount = propertyCount;
  node->m_propertyMin = propertyMin;
  node->m_propertyMax = propertyMax;
}
