// Runs MOPP byte code against an axis-aligned box and collects the shape keys it reaches.
#pragma once

#include "kit/hkAabb.h"
#include "kit/hkArray.h"
#include "kit/hkpShape.h"

class hkpMoppCode;
struct MoppInstructionInfo;

class MoppAabbQueryMachine {
 public:
  // Appends the keys of every terminal the box reaches, in the order the paths reach them; a
  // key may come more than once. The box is expected clipped to the code's space already. A
  // null or empty code, or a box with a coordinate that is not finite, adds no key.
  static void collectKeysInAabb(const hkpMoppCode* code, const hkAabb& box, hkArray<hkpShapeKey>& keys);

  // The same on raw code bytes; offset holds origin x, y, z and scale w.
  static void collectKeysInAabb(const hkVector4& offset, const hkUint8* data, int size, const hkAabb& box,
                                hkArray<hkpShapeKey>& keys);

  // State of one path through the code.
  struct Context {
    hkInt32 lo[3];
    hkInt32 hi[3];  // exclusive
    hkInt32 levelOffset[3];
    hkUint32 terminalOffset;
    hkInt32 scaleShift;
    hkUint32 properties[4];
    hkUint32 chunkBase;
  };

 private:
  MoppAabbQueryMachine(hkArray<hkpShapeKey>& keys, const hkUint8* data, hkUint32 size);

  bool setUpBox(const hkVector4& offset, const hkAabb& box);
  void interpret(Context ctx, hkUint32 address) const;

  hkArray<hkpShapeKey>& m_keys;
  const MoppInstructionInfo* m_instructions;  // MoppInstructionTable::entries()
  hkInt32 m_max24[3] = {0, 0, 0};
  hkInt32 m_min24[3] = {0, 0, 0};
  const hkUint8* m_data;
  hkUint32 m_size;
  hkUint32 m_chunkMask = 0;
};
