// How a MOPP compile reads the primitives of a shape container.
#pragma once

#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/MoppPrimitiveRecord.h"
#include "kit/hkReferencedObject.h"
#include "kit/hkVector4.h"

class hkpMoppMediator : public hkReferencedObject {
 public:
  // Property instructions address four property slots.
  static constexpr int MAX_PRIMITIVE_PROPERTIES = 4;

  // The assembler's cut-direction table and its length.
  virtual void setCutDirections(const MoppCutDirection* directions, int count) = 0;

  virtual int primitiveCount() = 0;

  // Writes m_key and m_primitiveData of primitiveCount() records, in key order.
  virtual void fillPrimitives(MoppPrimitiveRecord* records) = 0;

  // Stores each record's extent along the direction in its m_min and m_max and returns the
  // overall extent of the count records.
  virtual void projectAndStore(const hkVector4& direction, int directionIndex, MoppPrimitiveRecord* records,
                               int count, float& outMin, float& outMax) = 0;

  // The overall extent only; the records are not changed.
  virtual void projectExtent(const hkVector4& direction, int directionIndex,
                             const MoppPrimitiveRecord* records, int count, float& outMin, float& outMax) = 0;

  // Writes the part of the primitive on the positive side of the plane dot(direction, p) = planeOffset.
  // outRecord may be the record itself.
  virtual void splitPrimitive(const MoppPrimitiveRecord* record, const hkVector4& direction,
                              float planeOffset, int depth, MoppPrimitiveRecord* outRecord) = 0;

  // Writes up to MAX_PRIMITIVE_PROPERTIES values and returns how many were written.
  virtual int primitiveProperties(const MoppPrimitiveRecord& record, hkUint32* outValues) = 0;
};
