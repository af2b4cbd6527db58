// MOPP byte code with the origin and scale of its integer space.
#pragma once

#include "kit/hkArray.h"
#include "kit/hkReferencedObject.h"
#include "kit/hkVector4.h"

class hkpMoppCode : public hkReferencedObject {
 public:
  struct CodeInfo {
    // x, y, z: origin of the coded box (the minimum corner of the split tree's root box);
    // w: scale from world units to the 24-bit code space.
    hkVector4 m_offset;

    float getScale() const { return m_offset.w; }
  };

  enum BuildType : hkUint8 {
    BUILT_WITH_CHUNK_SUBDIVISION = 0,
    BUILT_WITHOUT_CHUNK_SUBDIVISION = 1,
    BUILD_NOT_SET = 2,
  };

  hkpMoppCode() = default;
  // Copies size bytes of code.
  hkpMoppCode(const CodeInfo& info, const hkUint8* data, int size, BuildType buildType = BUILD_NOT_SET);

  int getCodeSize() const { return m_data.getSize(); }

  CodeInfo m_info;
  hkArray<hkUint8> m_data;  // execution starts at byte 0
  BuildType m_buildType = BUILD_NOT_SET;
};
