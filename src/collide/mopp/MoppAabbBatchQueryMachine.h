// Runs MOPP byte code against up to 64 boxes in one walk: each instruction is read once for all
// boxes still on its path. Queries of many nearby or large boxes cost about one walk instead of
// one each.
#pragma once

#include "kit/hkAabb.h"
#include "kit/hkpBvTreeShape.h"

class hkpMoppCode;
struct MoppInstructionInfo;

class MoppAabbBatchQueryMachine {
 public:
  // Hands every key to the collector with the set of boxes that reach it there. For each box, the
  // keys handed with its bit, in order, are those MoppAabbQueryMachine::collectKeysInAabb gives
  // for it alone. The boxes are expected clipped to the code's space already; count is at most
  // hkpBvTreeShape::MAX_BATCH_BOXES.
  static void collectKeysInAabbs(const hkpMoppCode* code, const hkAabb* boxes, int count,
                                 hkpBoxSetKeyCollector& collector);
  // The same on raw code bytes; offset holds origin x, y, z and scale w.
  static void collectKeysInAabbs(const hkVector4& offset, const hkUint8* data, int size, const hkAabb* boxes,
                                 int count, hkpBoxSetKeyCollector& collector);

  // State of one path through the code: the boxes on it, and what the code has set on the way.
  struct Path {
    hkUint64 boxes;
    hkInt32 levelOffset[3];
    hkUint32 terminalOffset;
    hkInt32 scaleShift;
    hkUint32 chunkBase;
  };

 private:
  MoppAabbBatchQueryMachine(hkpBoxSetKeyCollector& collector, const hkUint8* data, hkUint32 size);

  // The boxes whose query runs at all (a coordinate that is not finite runs none).
  hkUint64 setUpBoxes(const hkVector4& offset, const hkAabb* boxes, int count);
  // Box i's coordinates along an axis at the path's level (hi exclusive).
  void level(const Path& path, int i, int axis, hkInt32& lo, hkInt32& hi) const;
  void interpret(Path path, hkUint32 address) const;

  hkpBoxSetKeyCollector& m_collector;
  const MoppInstructionInfo* m_instructions;
  hkInt32 m_max24[hkpBvTreeShape::MAX_BATCH_BOXES][3];
  hkInt32 m_min24[hkpBvTreeShape::MAX_BATCH_BOXES][3];
  const hkUint8* m_data;
  hkUint32 m_size;
  hkUint32 m_chunkMask = 0;
};
