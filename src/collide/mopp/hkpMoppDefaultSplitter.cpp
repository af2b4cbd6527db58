#include "collide/mopp/hkpMoppDefaultSplitter.h"

#include <utility>

#include "collide/mopp/hkpMoppAssembler.h"
#include "collide/mopp/hkpMoppMediator.h"
#include "collide/mopp/sortPrimitivesByMin.h"
#include "kit/Parallel.h"
#include "kit/hkCheck.h"
#include "kit/hkError.h"
#include "kit/hkMath.h"
#include "kit/hkWorkBlock.h"

namespace {

constexpr int kNoCutWarning = int(0xABBA2344u);
constexpr const char* kNoCutFile = ".\\Collide\\Mopp\\Builder\\Splitter\\hkpMoppDefaultSplitter";
constexpr int kNoCutLine = 773;
// The two children of a node over at least this many records are split in parallel. A subtree of
// 2048 records is a few milliseconds of work on one thread, some thousand times what handing it to
// another thread costs, and a million records still give some 500 nodes whose children are split in
// parallel; smaller subtrees stay on their thread, without carving the node pools ever finer.
constexpr int kParallelSubtreeRecords = 2048;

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
  m_nodes.release(node);
  return node;
}

int hkpMoppDefaultSplitter::freeNodeCount() {
  return freeSplitNodeCount() + freeTerminalNodeCount();
}

int hkpMoppDefaultSplitter::freeSplitNodeCount() const {
  return m_nodes.freeSplitCount();
}

int hkpMoppDefaultSplitter::freeTerminalNodeCount() const {
  return m_nodes.freeTerminalCount();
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

  m_numCutDirections = assembler->cutDirectionCount();
  m_cutDirections = assembler->cutDirections();

  // The list holds at most k + 1 entries before a record is inserted, k <= maxStraddlers.
  MoppStraddlerList straddlers;
  MoppTreeNode* root = nullptr;
  {
    StraddlerEntries entries(straddlers, hkMath::max2(settings.m_maxStraddlers, 0) + 2);
    // Never hand out nodes beyond the areas actually given.
    const int nodes = hkMath::max2(0, hkMath::min2(n + settings.m_spareBudget, areas.m_nodeCapacity));
    SplitContext context{&straddlers, m_nodes.reset(areas.m_splitNodes, areas.m_terminalNodes, nodes)};
    m_root = nullptr;
    MoppPrimitiveRange range;
    range.m_first = areas.m_primitives;
    range.m_count = n;
    range.m_spareBudget =
        hkMath::max2(0, hkMath::min2(settings.m_spareBudget, areas.m_primitiveCapacity - n));
    root = splitNode(nullptr, range, 0, 0, context);
    m_nodes.retire(context.m_nodes);
  }
  // A failed tree is never emitted: the caller gets no code rather than code over a partial tree.
  if (root != nullptr) assembler->emitTree(root);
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
  // In parallel: the children work on separate record ranges and write separate child fields,
  // and child0 takes the lowest parts of this context's pools, as many nodes as its subtree can
  // need: a subtree over s record slots (records and spare ones) has at most s terminals and s - 1
  // split nodes, and this context holds enough for the node's subtree. The parts follow from the
  // ranges alone, so the nodes are the same for any number of threads; the tree is emitted only
  // when complete, so its bytes do not depend on node addresses either.
  MoppStraddlerList straddlers0;
  SplitContext context0{&straddlers0,
                        MoppNodePool::carve(context.m_nodes, range0.m_count + range0.m_spareBudget)};
  MoppTreeNode* child0 = nullptr;
  MoppTreeNode* child1 = nullptr;
  Parallel::invoke([&] { child1 = splitNode(node, range1, 1, depth + 1, context); },
                   [&] {
                     StraddlerEntries entries(straddlers0, context.m_straddlers->m_capacity);
                     child0 = splitNode(node, range0, 0, depth + 1, context0);
                   });
  node->m_child1 = child1;
  node->m_child0 = child0;
  m_nodes.retire(context0.m_nodes);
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

MoppSplitNode* hkpMoppDefaultSplitter::makeSplitNode(SplitContext& context) {
  MoppSplitNode* node = m_nodes.takeSplitNode(context.m_nodes);
  if (node == nullptr) return nullptr;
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
  MoppTerminalNode* node = m_nodes.takeTerminalNode(context.m_nodes);
  if (node == nullptr) return nullptr;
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
    HK_CHECK(n >= 0 && n <= hkpMoppMediator::MAX_PRIMITIVE_PROPERTIES);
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
