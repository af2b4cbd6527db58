// Bounding-volume tree shape whose tree is MOPP byte code.
#pragma once

#include "collide/mopp/hkpMoppCode.h"
#include "kit/KitRef.h"
#include "kit/hkpBvTreeShape.h"

class hkMoppBvTreeShapeBase : public hkpBvTreeShape {
 public:
  // Holds one reference to the code (a null code is allowed and answers no query) and copies
  // its offset and the location and size of its bytes.
  hkMoppBvTreeShapeBase(hkpShapeType type, const hkpMoppCode* code);
  hkMoppBvTreeShapeBase(const hkMoppBvTreeShapeBase&) = delete;
  hkMoppBvTreeShapeBase& operator=(const hkMoppBvTreeShapeBase&) = delete;

  // Appends the keys of the children whose MOPP cells the box reaches, after limiting the box
  // to the code's domain.
  void queryKeysInAabb(const hkAabb& box, hkArray<hkpShapeKey>& keys) const override;
  // The walk ends once it has the keys wanted.
  void queryFirstKeysInAabb(const hkAabb& box, int maxKeys, hkArray<hkpShapeKey>& keys) const override;
  // The same for several boxes in one walk through the code.
  void queryKeysInAabbs(const hkAabb* boxes, int count, hkpBoxSetKeyCollector& collector) const override;

  // Limits a box to [origin, origin + 2^24 / scale] per axis (codeInfo: origin x, y, z and scale
  // w). Only a minimum strictly below the origin and a maximum strictly above the upper bound
  // are replaced, so a box outside the domain comes out inverted and a NaN stays as it is.
  static void clipToCodeDomain(const hkVector4& codeInfo, const hkAabb& box, hkAabb& out);

  KitRef<const hkpMoppCode> m_code;
  const hkUint8* m_moppData;  // the code's bytes as they were at construction
  hkUint32 m_moppDataSize;
  hkVector4 m_codeInfoCopy;
};
