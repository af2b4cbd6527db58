/*
 * Copies the given code bytes into the object's own array.
 */
#include "collide/mopp/hkpMoppCode.h"

hkpMoppCode::hkpMoppCode(const CodeInfo& info, const hkUint8* data, int size, BuildType buildType)
    : m_info(info), m_buildType(buildType) {
  m_data.append(data, size);
}
