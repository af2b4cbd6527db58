/*
 * Serves box queries against MOPP code. The constructor takes one reference to the code and caches
 * its info vector, byte pointer and size. Each query returns at once on a null code. Otherwise it
 * limits the box or boxes to the code's integer domain with clipToCodeDomain and passes them to
 * the single or batch query machine.
 */
#include "collide/mopp/hkMoppBvTreeShapeBase.h"

#include "collide/mopp/MoppAabbBatchQueryMachine.h"
#include "collide/mopp/MoppAabbQueryMachine.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkCheck.h"

hkMoppBvTreeShapeBase::hkMoppBvTreeShapeBase(hkpShapeType type, const hkpMoppCode* code)
    : hkpBvTreeShape(type, BVTREE_MOPP),
      m_code(KitRef<const hkpMoppCode>::share(code)),
      m_moppData(code ? code->m_data.getData() : nullptr),
      m_moppDataSize(code ? hkUint32(code->m_data.getSize()) : 0u) {
  // With a null code the info copy stays unset; every query checks the code first, so it is not
  // read.
  if (code) m_codeInfoCopy = code->m_info.m_offset;
}

void hkMoppBvTreeShapeBase::clipToCodeDomain(const hkVector4& codeInfo, const hkAabb& box, hkAabb& out) {
  const float scale = codeInfo.w;
  // 2^24 is the size of the code's integer domain.
  const float a = float(16777216.0 / double(scale));
  const hkVector4 hi(float(double(codeInfo.x) + a), float(double(codeInfo.y) + a),
                     float(double(codeInfo.z) + a), float(double(a) + scale));
  const hkVector4 lo(codeInfo.x, codeInfo.y, codeInfo.z, scale);
  for (int i = 0; i < 4; ++i) {
    // With origin x 0 and scale 65536, a box from -5 to 300 becomes 0 to 256. A box from 300 to
    // 400 becomes 300 to 256, inverted.
    out.m_min(i) = box.m_min(i) < lo(i) ? lo(i) : box.m_min(i);
    out.m_max(i) = box.m_max(i) > hi(i) ? hi(i) : box.m_max(i);
  }
}

void hkMoppBvTreeShapeBase::queryKeysInAabb(const hkAabb& box, hkArray<hkpShapeKey>& keys) const {
  if (!m_code) return;
  hkAabb clipped;
  clipToCodeDomain(m_codeInfoCopy, box, clipped);
  MoppAabbQueryMachine::collectKeysInAabb(m_code.get(), clipped, keys);
}

void hkMoppBvTreeShapeBase::queryFirstKeysInAabb(const hkAabb& box, int maxKeys,
                                                 hkArray<hkpShapeKey>& keys) const {
  if (!m_code) return;
  hkAabb clipped;
  clipToCodeDomain(m_codeInfoCopy, box, clipped);
  // This variant reads the offset and bytes from the code itself, not from the copies taken at
  // construction.
  MoppAabbQueryMachine::collectFirstKeysInAabb(m_code->m_info.m_offset, m_code->m_data.getData(),
                                               m_code->m_data.getSize(), clipped, maxKeys, keys);
}

void hkMoppBvTreeShapeBase::queryKeysInAabbs(const hkAabb* boxes, int count,
                                             hkpBoxSetKeyCollector& collector) const {
  HK_CHECK(count <= MAX_BATCH_BOXES);
  if (!m_code) return;
  // The clamp keeps the fixed stack array from overrunning when the check does not stop execution;
  // boxes past the limit are not queried.
  if (count > MAX_BATCH_BOXES) count = MAX_BATCH_BOXES;
  hkAabb clipped[MAX_BATCH_BOXES];
  for (int i = 0; i < count; ++i) clipToCodeDomain(m_codeInfoCopy, boxes[i], clipped[i]);
  MoppAabbBatchQueryMachine::collectKeysInAabbs(m_code.get(), clipped, count, collector);
}
