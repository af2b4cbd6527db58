// Drives the splitter over axis-aligned boxes: a box mediator, an assembler that only records
// what it is given, and the work areas of one compile.
#pragma once

#include <cmath>
#include <utility>
#include <vector>

#include "collide/mopp/MoppCostWeights.h"
#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/MoppSplitterSettings.h"
#include "collide/mopp/hkpMoppAssembler.h"
#include "collide/mopp/hkpMoppCostFunction.h"
#include "collide/mopp/hkpMoppDefaultSplitter.h"
#include "collide/mopp/hkpMoppMediator.h"

namespace mopp_test {

struct Box {
  float min[3];
  float max[3];
};

inline Box box(float x0, float y0, float z0, float x1, float y1, float z1) {
  return Box{{x0, y0, z0}, {x1, y1, z1}};
}

// Extent of a box along a direction, each end summed in double and rounded once. Zero components
// are skipped so that a non-finite coordinate only spoils the directions that use it.
inline void projectBox(const Box& b, const hkVector4& d, float& lo, float& hi) {
  double smin = 0.0, smax = 0.0;
  for (int i = 0; i < 3; ++i) {
    const double c = d(i);
    if (c == 0.0) continue;
    smin += c > 0.0 ? c * b.min[i] : c * b.max[i];
    smax += c > 0.0 ? c * b.max[i] : c * b.min[i];
  }
  lo = float(smin);
  hi = float(smax);
}

class BoxMediator : public hkpMoppMediator {
 public:
  struct Call {
    bool store;
    int directionIndex;
    int count;
  };

  explicit BoxMediator(std::vector<Box> boxes) : m_boxes(std::move(boxes)) {}

  void setCutDirections(const MoppCutDirection*, int) override {}
  int primitiveCount() override { return int(m_boxes.size()); }
  void fillPrimitives(MoppPrimitiveRecord* records) override {
    for (int i = 0; i < primitiveCount(); ++i) {
      records[i].m_key = hkUint32(i);
      records[i].m_primitiveData = 0;
    }
  }
  void projectAndStore(const hkVector4& direction, int directionIndex, MoppPrimitiveRecord* records,
                       int count, float& outMin, float& outMax) override {
    if (m_logCalls) m_calls.push_back({true, directionIndex, count});
    checkRange(records, count);
    project(direction, records, count, outMin, outMax, true);
  }
  void projectExtent(const hkVector4& direction, int directionIndex, const MoppPrimitiveRecord* records,
                     int count, float& outMin, float& outMax) override {
    if (m_logCalls) m_calls.push_back({false, directionIndex, count});
    checkRange(records, count);
    project(direction, const_cast<MoppPrimitiveRecord*>(records), count, outMin, outMax, false);
  }
  // Like the shape mediators of the build: a split primitive stays whole on both sides.
  void splitPrimitive(const MoppPrimitiveRecord* record, const hkVector4&, float, int,
                      MoppPrimitiveRecord* outRecord) override {
    ++m_splitCalls;
    checkRange(record, 1);
    checkRange(outRecord, 1);
    *outRecord = *record;
  }
  int primitiveProperties(const MoppPrimitiveRecord& record, hkUint32* outValues) override {
    outValues[0] = record.m_primitiveData;
    return 1;
  }

  const Box& boxOf(hkUint32 key) const { return m_boxes[key]; }

  // The work buffer's records; every range the splitter hands over must lie inside it.
  void setBuffer(const MoppPrimitiveRecord* begin, const MoppPrimitiveRecord* end) {
    m_begin = begin;
    m_end = end;
  }

  std::vector<Box> m_boxes;
  std::vector<Call> m_calls;
  int m_outOfBuffer = 0;
  bool m_logCalls = false;
  int m_splitCalls = 0;

 private:
  void checkRange(const MoppPrimitiveRecord* first, int count) {
    if (m_begin == nullptr) return;
    if (first < m_begin || count < 0 || count > m_end - first) ++m_outOfBuffer;
  }

  const MoppPrimitiveRecord* m_begin = nullptr;
  const MoppPrimitiveRecord* m_end = nullptr;

  void project(const hkVector4& d, MoppPrimitiveRecord* records, int count, float& outMin, float& outMax,
               bool store) {
    outMin = outMax = 0.0f;
    for (int i = 0; i < count; ++i) {
      float lo, hi;
      projectBox(m_boxes[records[i].m_key], d, lo, hi);
      if (store) {
        records[i].m_min = lo;
        records[i].m_max = hi;
      }
      if (i == 0) {
        outMin = lo;
        outMax = hi;
      } else {
        if (lo < outMin) outMin = lo;
        if (hi > outMax) outMax = hi;
      }
    }
  }
};

// Keeps the table and what emitTree received.
class RecordingAssembler : public hkpMoppAssembler {
 public:
  RecordingAssembler() { MoppCutDirection::fillTable(m_table); }

  int cutDirectionCount() const override { return MoppCutDirection::TABLE_SIZE; }
  const MoppCutDirection* cutDirections() const override { return m_table; }
  void emitTree(MoppTreeNode* root) override {
    ++m_emitCalls;
    m_emittedRoot = root;
  }
  void computeCodeInfo(const MoppTreeNode*, hkpMoppCode::CodeInfo&) override {}

  MoppCutDirection m_table[MoppCutDirection::TABLE_SIZE];
  int m_emitCalls = 0;
  MoppTreeNode* m_emittedRoot = nullptr;
};

// Settings of both builds of the system: primitive splitting on, interleaving off.
inline MoppSplitterSettings buildSettings(int spareBudget = 1000, int maxStraddlers = 50) {
  MoppSplitterSettings s;
  s.m_spareBudget = spareBudget;
  s.m_maxStraddlers = maxStraddlers;
  s.m_candidateWindow = 5;
  s.m_windowedSearch = 5;
  s.m_interleavedBuilding = false;
  return s;
}

inline MoppCostWeights buildWeights() {
  MoppCostWeights w;
  w.m_keySpanWeight = 0.0f;
  return w;
}

// One compile's worth of work areas around a box mediator.
class SplitterRun {
 public:
  explicit SplitterRun(std::vector<Box> boxes, MoppSplitterSettings settings = buildSettings(),
                       MoppCostWeights weights = buildWeights())
      : m_mediator(std::move(boxes)), m_settings(settings), m_cost(weights) {
    const int n = m_mediator.primitiveCount();
    const int p = n + m_settings.m_spareBudget;
    m_records.resize(std::size_t(p > 0 ? p : 1));
    m_splitNodes.resize(std::size_t(p > 0 ? p : 1));
    m_terminalNodes.resize(std::size_t(p > 0 ? p : 1));
    m_poolSize = p;
  }

  MoppTreeNode* run() {
    m_mediator.fillPrimitives(m_records.data());
    m_mediator.setBuffer(m_records.data(), m_records.data() + m_records.size());
    MoppSplitterWorkAreas areas;
    areas.m_primitives = m_records.data();
    areas.m_primitiveCapacity = int(m_records.size());
    areas.m_splitNodes = m_splitNodes.data();
    areas.m_terminalNodes = m_terminalNodes.data();
    areas.m_nodeCapacity = m_poolSize;
    m_root = m_splitter.splitTree(&m_mediator, &m_cost, &m_assembler, m_settings, areas);
    return m_root;
  }

  BoxMediator m_mediator;
  MoppSplitterSettings m_settings;
  hkpMoppCostFunction m_cost;
  RecordingAssembler m_assembler;
  hkpMoppDefaultSplitter m_splitter;
  std::vector<MoppPrimitiveRecord> m_records;
  std::vector<MoppSplitNode> m_splitNodes;
  std::vector<MoppTerminalNode> m_terminalNodes;
  int m_poolSize = 0;
  MoppTreeNode* m_root = nullptr;
};

// Keys of the terminals below a node, in tree order (child1 before child0), duplicates kept.
inline void collectKeys(const MoppTreeNode* node, std::vector<hkUint32>& keys) {
  if (const MoppTerminalNode* t = node->asTerminal()) {
    keys.push_back(t->m_primitive.m_key);
    return;
  }
  const MoppSplitNode* s = node->asSplit();
  collectKeys(s->m_child1, keys);
  collectKeys(s->m_child0, keys);
}

}  // namespace mopp_test
