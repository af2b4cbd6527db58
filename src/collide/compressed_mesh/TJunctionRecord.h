// A vertex found on an edge or the face of another triangle of the same geometry.
#pragma once

#include "kit/hkVector4.h"

struct TJunctionRecord {
  enum Kind { KIND_NONE = 0, KIND_EDGE_AB = 1, KIND_EDGE_BC = 2, KIND_EDGE_CA = 3, KIND_FACE = 4 };

  hkVector4 m_position;  // the vertex as stored in the geometry
  int m_vertexIndex = 0;
  int m_triangleIndex = 0;  // the triangle it lies on
  int m_kind = KIND_NONE;
  hkVector4 m_cornerA;
  hkVector4 m_cornerB;
  hkVector4 m_cornerC;
};
