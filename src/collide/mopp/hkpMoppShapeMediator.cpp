#include "collide/mopp/hkpMoppShapeMediator.h"

hkpMoppShapeMediator::hkpMoppShapeMediator(const hkpShapeContainer* container)
    : m_container(container), m_numChildren(container ? container->getNumChildShapes() : 0) {}

void hkpMoppShapeMediator::fillPrimitives(MoppPrimitiveRecord* records) {
  hkpShapeKey key = m_container ? m_container->getFirstKey() : HK_INVALID_SHAPE_KEY;
  for (int i = 0; i < m_numChildren; ++i) {
    records[i].m_key = key;
    records[i].m_primitiveData = 0;
    key = m_container->getNextKey(key);
  }
}

void hkpMoppShapeMediator::project(hkpShapeKey key, const hkVector4& direction, float& min, float& max) {
  projectShape(m_container->getChildShape(key, m_buffer), direction, min, max);
}

void hkpMoppShapeMediator::projectShape(const hkpShape* shape, const hkVector4& direction, float& min,
                                        float& max) {
  if (!shape) {
    min = max = 0.0f;
    return;
  }
  hkVector4 negated;
  negated.setNeg(direction);
  max = shape->getMaximumProjection(direction);
  min = -shape->getMaximumProjection(negated);
}

void hkpMoppShapeMediator::projectAndStore(const hkVector4& direction, int, MoppPrimitiveRecord* records,
                                           int count, float& outMin, float& outMax) {
  outMin = outMax = 0.0f;
  for (int i = 0; i < count; ++i) {
    project(records[i].m_key, direction, records[i].m_min, records[i].m_max);
    if (i == 0 || records[i].m_min < outMin) outMin = records[i].m_min;
    if (i == 0 || records[i].m_max > outMax) outMax = records[i].m_max;
  }
}

void hkpMoppShapeMediator::projectExtent(const hkVector4& direction, int, const MoppPrimitiveRecord* records,
                                         int count, float& outMin, float& outMax) {
  outMin = outMax = 0.0f;
  for (int i = 0; i < count; ++i) {
    float min, max;
    project(records[i].m_key, direction, min, max);
    if (i == 0 || min < outMin) outMin = min;
    if (i == 0 || max > outMax) outMax = max;
  }
}

void hkpMoppShapeMediator::splitPrimitive(const MoppPrimitiveRecord* record, const hkVector4&, float, int,
                                          MoppPrimitiveRecord* outRecord) {
  *outRecord = *record;
}

int hkpMoppShapeMediator::primitiveProperties(const MoppPrimitiveRecord& record, hkUint32* outValues) {
  outValues[0] = record.m_primitiveData;
  return 1;
}
