#include "collide/mopp/MoppAabbQueryMachine.h"

#include "collide/mopp/MoppQueryArithmetic.h"
#include "collide/mopp/hkpMoppCode.h"

MoppAabbQueryMachine::MoppAabbQueryMachine(hkArray<hkpShapeKey>& keys, const hkUint8* data, hkUint32 size)
    : MoppQueryWalk(data, size), m_keys(keys) {}

void MoppAabbQueryMachine::collectKeysInAabb(const hkpMoppCode* code, const hkAabb& box,
                                             hkArray<hkpShapeKey>& keys) {
  if (code == nullptr) return;
  collectKeysInAabb(code->m_info.m_offset, code->m_data.getData(), code->m_data.getSize(), box, keys);
}

void MoppAabbQueryMachine::collectKeysInAabb(const hkVector4& offset, const hkUint8* data, int size,
                                             const hkAabb& box, hkArray<hkpShapeKey>& keys) {
  if (data == nullptr || size <= 0) return;
  MoppAabbQueryMachine machine(keys, data, static_cast<hkUint32>(size));
  if (!mopp_query::boxToCodeSpace(offset, box, machine.m_min24, machine.m_max24)) return;

  Context root{};
  for (int i = 0; i < 3; ++i) {
    root.boxes.lo[i] = machine.m_min24[i] >> 16;
    root.boxes.hi[i] = (machine.m_max24[i] >> 16) + 1;
  }
  machine.interpret(root, 0);
}
