/*
 * Answers the splitter's projection requests from a per-child table of min and max extents along
 * each cut direction. setCutDirections must run first, since filling and projecting read that
 * table. Each record carries its child's table index in m_primitiveData, which ties records back
 * to their rows. A record whose index lies past the table, or a direction index outside it,
 * projects to 0..0. Splitting copies a record unchanged, so both sides keep the whole primitive.
 */
#include "collide/mopp/hkpMoppCachedShapeMediator.h"

#include "collide/mopp/hkpMoppShapeMediator.h"
#include "kit/hkpTriangleShape.h"

hkpMoppCachedShapeMediator::hkpMoppCachedShapeMediator(const hkpShapeContainer* container)
    : m_container(container), m_numChildren(container ? container->getNumChildShapes() : 0) {}

void hkpMoppCachedShapeMediator::setCutDirections(const MoppCutDirection* directions, int count) {
  // Clearing first means a repeated call rebuilds the table instead of appending to it. A null
  // container leaves it empty.
  m_cache.clear();
  if (!m_container) return;
  // Each entry has TABLE_SIZE slots, so extra directions are dropped.
  if (count > MoppCutDirection::TABLE_SIZE) count = MoppCutDirection::TABLE_SIZE;
  hkpShapeBuffer buffer;
  for (hkpShapeKey key = m_container->getFirstKey(); key != HK_INVALID_SHAPE_KEY;
       key = m_container->getNextKey(key)) {
    CacheEntry& e = m_cache.expandOne();
    e.m_key = key;
    const hkpShape* shape = m_container->getChildShape(key, buffer);
    const hkpTriangleShape* triangle = shape && shape->getType() == HK_SHAPE_TRIANGLE
                                           ? static_cast<const hkpTriangleShape*>(shape)
                                           : nullptr;
    for (int d = 0; d < count; ++d) {
      const hkVector4& n = directions[d].m_normal;
      if (triangle) {
        // Over the triangle's collision spheres: its vertices with its radius.
        for (int v = 0; v < 3; ++v) {
          const hkVector4& p = triangle->getVertex(v);
          // For vertex projections 1, 3 and 2 along n with radius 0.5, the entry gets min 0.5 and
          // max 3.5.
          const float dot = float(double(p.y) * n.y + double(p.x) * n.x + double(p.z) * n.z);
          const float lo = float(double(dot) - triangle->m_radius);
          const float hi = float(double(dot) + triangle->m_radius);
          // The first vertex seeds both bounds, so the entry needs no prior initialisation.
          if (v == 0 || lo < e.m_min[d]) e.m_min[d] = lo;
          if (v == 0 || hi > e.m_max[d]) e.m_max[d] = hi;
        }
      } else {
        // Non-triangle children, including a null child, use the projecting mediator's shape
        // projection.
        hkpMoppShapeMediator::projectShape(shape, n, e.m_min[d], e.m_max[d]);
      }
    }
  }
}

void hkpMoppCachedShapeMediator::fillPrimitives(MoppPrimitiveRecord* records) {
  for (int i = 0; i < m_numChildren; ++i) {
    // Record i gets table row i. Children beyond the filled table get the invalid key and, later,
    // zero extents.
    records[i].m_key = i < m_cache.getSize() ? m_cache[i].m_key : HK_INVALID_SHAPE_KEY;
    records[i].m_primitiveData = hkUint32(i);
  }
}

const hkpMoppCachedShapeMediator::CacheEntry* hkpMoppCachedShapeMediator::entry(
    const MoppPrimitiveRecord& record) const {
  // An index outside the table yields no entry, which the projection functions read as 0..0.
  return record.m_primitiveData < hkUint32(m_cache.getSize()) ? &m_cache[int(record.m_primitiveData)]
                                                              : nullptr;
}

void hkpMoppCachedShapeMediator::projectAndStore(const hkVector4&, int directionIndex,
                                                 MoppPrimitiveRecord* records, int count, float& outMin,
                                                 float& outMax) {
  // With a count of 0 both outputs stay 0.
  outMin = outMax = 0.0f;
  // The direction vector is ignored; the index alone selects the table column, and an out-of-range
  // index gives every record 0..0.
  const bool valid = directionIndex >= 0 && directionIndex < MoppCutDirection::TABLE_SIZE;
  for (int i = 0; i < count; ++i) {
    const CacheEntry* e = valid ? entry(records[i]) : nullptr;
    records[i].m_min = e ? e->m_min[directionIndex] : 0.0f;
    records[i].m_max = e ? e->m_max[directionIndex] : 0.0f;
    if (i == 0 || records[i].m_min < outMin) outMin = records[i].m_min;
    if (i == 0 || records[i].m_max > outMax) outMax = records[i].m_max;
  }
}

void hkpMoppCachedShapeMediator::projectExtent(const hkVector4&, int directionIndex,
                                               const MoppPrimitiveRecord* records, int count, float& outMin,
                                               float& outMax) {
  outMin = outMax = 0.0f;
  const bool valid = directionIndex >= 0 && directionIndex < MoppCutDirection::TABLE_SIZE;
  for (int i = 0; i < count; ++i) {
    const CacheEntry* e = valid ? entry(records[i]) : nullptr;
    const float min = e ? e->m_min[directionIndex] : 0.0f;
    const float max = e ? e->m_max[directionIndex] : 0.0f;
    if (i == 0 || min < outMin) outMin = min;
    if (i == 0 || max > outMax) outMax = max;
  }
}

// Both sides of a cut get an unchanged copy of the record, extents included.
void hkpMoppCachedShapeMediator::splitPrimitive(const MoppPrimitiveRecord* record, const hkVector4&, float,
                                                int, MoppPrimitiveRecord* outRecord) {
  *outRecord = *record;
}

int hkpMoppCachedShapeMediator::primitiveProperties(const MoppPrimitiveRecord&, hkUint32* outValues) {
  outValues[0] = 0;
  return 1;
}
