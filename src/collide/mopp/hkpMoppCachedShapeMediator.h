// Shape mediator that projects every child on all cut directions once and answers from that cache.
#pragma once

#include "collide/mopp/MoppCutDirection.h"
#include "collide/mopp/hkpMoppMediator.h"
#include "kit/hkArray.h"
#include "kit/hkpShapeContainer.h"

class hkpMoppCachedShapeMediator : public hkpMoppMediator {
 public:
  struct CacheEntry {
    hkpShapeKey m_key;
    float m_min[MoppCutDirection::TABLE_SIZE];
    float m_max[MoppCutDirection::TABLE_SIZE];
  };

  // The container is not reference counted; it must outlive the mediator.
  explicit hkpMoppCachedShapeMediator(const hkpShapeContainer* container);

  // Fills the cache: one entry per child in key order.
  void setCutDirections(const MoppCutDirection* directions, int count) override;
  int primitiveCount() override { return m_numChildren; }
  // The key and, as property value, the child's cache index.
  void fillPrimitives(MoppPrimitiveRecord* records) override;
  void projectAndStore(const hkVector4& direction, int directionIndex, MoppPrimitiveRecord* records,
                       int count, float& outMin, float& outMax) override;
  void projectExtent(const hkVector4& direction, int directionIndex, const MoppPrimitiveRecord* records,
                     int count, float& outMin, float& outMax) override;
  void splitPrimitive(const MoppPrimitiveRecord* record, const hkVector4& direction, float planeOffset,
                      int depth, MoppPrimitiveRecord* outRecord) override;
  // One value, 0.
  int primitiveProperties(const MoppPrimitiveRecord& record, hkUint32* outValues) override;

 private:
  const CacheEntry* entry(const MoppPrimitiveRecord& record) const;

  hkArray<CacheEntry> m_cache;
  const hkpShapeContainer* m_container;
  int m_numChildren;
};
