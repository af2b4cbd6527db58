#pragma once

#include <string>

#include "kit/hkBaseTypes.h"

// Mesh material with a name of its own; its first word is the collision filter info.
struct hkpNamedMeshMaterial {
  hkUint32 m_filterInfo = 0;
  std::string m_name;
};
