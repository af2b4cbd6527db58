#include "collide/geometry/VertexMerge.h"

#include "collide/geometry/RadixSort.h"
#include "kit/hkMemoryRouter.h"

void computeVertexMergeRemap(const hkArray<hkVector4>& vertices, hkArray<hkVector4>& merged,
                             hkArray<int>& remap, float tolerance) {
  const int n = vertices.getSize();
  remap.setSize(n);

  // Four sentinel records after the vertex boxes let the sort round its count up to 4.
  hkLocalBuffer<SortableIntBox> boxes(n + 4);
  const float half = float(double(tolerance) * 0.5);
  for (int i = 0; i < n; ++i) {
    const hkVector4& v = vertices[i];
    float lo[4], hi[4];
    for (int c = 0; c < 4; ++c) {
      lo[c] = float(double(v(c)) - half);
      hi[c] = float(double(v(c)) + half);
    }
    setSortableIntBox(boxes[i], lo, hi, i);
  }
  for (int i = n; i < n + 4; ++i) boxes[i] = SortableIntBox{{kSentinelSortKey, 0, 0}, -1, {0, 0, 0}};
  sortIntBoxesByMinX(boxes.begin(), n);

  // Positions in sweep order, so the window scan reads memory in sequence.
  hkLocalBuffer<hkVector4> sorted(n);
  for (int k = 0; k < n; ++k) sorted[k] = vertices[boxes[k].index];

  const float tol2 = float(double(tolerance) * tolerance);
  for (int k = 0; k < n; ++k) {
    const int r = boxes[k].index;
    if (r == -1) continue;
    const int target = merged.getSize();
    remap[r] = target;
    merged.pushBack(sorted[k]);
    const hkVector4& vr = sorted[k];
    const uint32_t windowEnd = boxes[k].maxKeys[0];
    for (int j = k + 1; j < n && boxes[j].minKeys[0] <= windowEnd; ++j) {
      const int s = boxes[j].index;
      if (s == -1) continue;
      const hkVector4& vs = sorted[j];
      const float dx = float(double(vr.x) - vs.x);
      const float dy = float(double(vr.y) - vs.y);
      const float dz = float(double(vr.z) - vs.z);
      const float d2 = float(double(dx) * dx + double(dy) * dy + double(dz) * dz);
      if (d2 <= tol2) {
        remap[s] = target;
        boxes[j].index = -1;
      }
    }
  }
}

bool hasRepeatedVertexIndex(const hkGeometry::Triangle& t) {
  return t.m_a == t.m_b || t.m_a == t.m_c || t.m_b == t.m_c;
}

void mergeCloseVerticesWithRemap(hkGeometry& geometry, float tolerance, hkArray<int>& vertexRemap,
                                 hkArray<int>& triangleRemap) {
  hkArray<hkVector4> merged;
  computeVertexMergeRemap(geometry.m_vertices, merged, vertexRemap, tolerance);
  geometry.m_vertices.swap(merged);

  hkArray<hkGeometry::Triangle>& triangles = geometry.m_triangles;
  const int count = triangles.getSize();
  triangleRemap.setSize(count);
  int kept = 0;
  for (int i = 0; i < count; ++i) {
    hkGeometry::Triangle t = triangles[i];
    t.m_a = vertexRemap[t.m_a];
    t.m_b = vertexRemap[t.m_b];
    t.m_c = vertexRemap[t.m_c];
    if (hasRepeatedVertexIndex(t)) {
      triangleRemap[i] = -1;
      continue;
    }
    triangleRemap[i] = kept;
    triangles[kept++] = t;
  }
  triangles.setSize(kept);
}

void mergeCloseVertices(hkGeometry& geometry, float tolerance) {
  hkArray<int> vertexRemap, triangleRemap;
  mergeCloseVerticesWithRemap(geometry, tolerance, vertexRemap, triangleRemap);
}
