#pragma once

#include "kit/hkArray.h"
#include "kit/hkReferencedObject.h"
#include "kit/hkVector4.h"

// One triangle set: vertices (four floats each) and triangles of three vertex indices and a material.
class hkGeometry : public hkReferencedObject {
 public:
  struct Triangle {
    int m_a = 0;
    int m_b = 0;
    int m_c = 0;
    int m_material = 0;

    void set(int a, int b, int c, int material = 0) {
      m_a = a;
      m_b = b;
      m_c = c;
      m_material = material;
    }
    bool operator==(const Triangle& o) const {
      return m_a == o.m_a && m_b == o.m_b && m_c == o.m_c && m_material == o.m_material;
    }
  };

  hkArray<hkVector4> m_vertices;
  hkArray<Triangle> m_triangles;

  void clear() {
    m_vertices.clear();
    m_triangles.clear();
  }
};
