#include "collide/geometry/VertexMerge.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "collide/geometry/RadixSort.h"
#include "kit/hkMemoryRouter.h"

namespace {

// The merge test: differences rounded to float, squared distance formed in double, rounded once.
inline bool withinTolerance(const hkVector4& survivor, const hkVector4& v, float tol2) {
  const float dx = float(double(survivor.x) - v.x);
  const float dy = float(double(survivor.y) - v.y);
  const float dz = float(double(survivor.z) - v.z);
  const float d2 = float(double(dx) * dx + double(dy) * dy + double(dz) * dz);
  return d2 <= tol2;
}

// Vertices in sweep order: their sorted boxes, positions and input indices.
struct Sweep {
  SortableIntBox* boxes;
  const hkVector4* positions;
  const int* vertexOf;
  int n;
  float tol2;
};

// Each survivor, in sweep order, absorbs the unmerged vertices of its x window that lie within
// tolerance. Gives up (returns false) once more than `budget` distance tests were made: only
// many vertices sharing one x slab (a wall or grid column) make the windows that long.
bool sweepWindows(const Sweep& sw, long long budget, hkArray<hkVector4>& merged, hkArray<int>& remap) {
  long long tests = 0;
  for (int k = 0; k < sw.n; ++k) {
    const int r = sw.boxes[k].index;
    if (r == -1) continue;
    const int target = merged.getSize();
    remap[r] = target;
    merged.pushBack(sw.positions[k]);
    const uint32_t windowEnd = sw.boxes[k].maxKeys[0];
    for (int j = k + 1; j < sw.n && sw.boxes[j].minKeys[0] <= windowEnd; ++j) {
      const int s = sw.boxes[j].index;
      if (s == -1) continue;
      if (++tests > budget) return false;
      if (withinTolerance(sw.positions[k], sw.positions[j], sw.tol2)) {
        remap[s] = target;
        sw.boxes[j].index = -1;
      }
    }
  }
  return true;
}

struct Cell {
  int64_t x, y, z;
  bool operator==(const Cell& o) const { return x == o.x && y == o.y && z == o.z; }
};

// Open-addressing table from a grid cell to the latest survivor in it; the survivors of one cell
// are chained through a `next` array kept by the caller.
class CellTable {
 public:
  void reset(int entries) {
    size_t capacity = 64;
    while (capacity < size_t(entries) * 4) capacity *= 2;
    m_slots.assign(capacity, Slot{{0, 0, 0}, -1});
    m_mask = capacity - 1;
    m_pushes = 0;
  }
  // True once the table may be half full.
  bool crowded() const { return m_pushes * 2 >= m_slots.size(); }
  int find(const Cell& cell) const {
    for (size_t i = hash(cell) & m_mask;; i = (i + 1) & m_mask) {
      if (m_slots[i].head == -1) return -1;
      if (m_slots[i].cell == cell) return m_slots[i].head;
    }
  }
  // Makes `value` the head of the cell's chain and returns the previous head (or -1).
  int push(const Cell& cell, int value) {
    size_t i = hash(cell) & m_mask;
    while (m_slots[i].head != -1 && !(m_slots[i].cell == cell)) i = (i + 1) & m_mask;
    const int previous = m_slots[i].head;
    m_slots[i] = Slot{cell, value};
    ++m_pushes;
    return previous;
  }

 private:
  struct Slot {
    Cell cell;
    int head;  // -1: free
  };
  static size_t hash(const Cell& c) {
    const uint64_t h = uint64_t(c.x) * 0x9E3779B97F4A7C15ull ^ uint64_t(c.y) * 0xC2B2AE3D27D4EB4Full ^
                       uint64_t(c.z) * 0x165667B19E3779F9ull;
    return size_t(h ^ (h >> 29));
  }

  std::vector<Slot> m_slots;
  size_t m_mask = 0;
  size_t m_pushes = 0;
};

// Same result as sweepWindows, reached from the other side: each vertex joins the earliest
// survivor (in sweep order) whose x window reaches it and that lies within tolerance. The
// survivors whose windows are still open sit in a grid of cells at least four times as wide as
// the farthest distance the merge test can accept, so a survivor that can pass lies in the
// vertex's cell or in the neighbour on the nearer side, on each axis: eight cells to look in.
void sweepCells(const Sweep& sw, float tolerance, hkArray<hkVector4>& merged, hkArray<int>& remap) {
  auto finite = [](const hkVector4& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
  };
  double extent = 0.0;
  for (int k = 0; k < sw.n; ++k) {
    const hkVector4& p = sw.positions[k];
    if (finite(p))
      extent = std::fmax(extent, std::fmax(std::fabs(p.x), std::fmax(std::fabs(p.y), std::fabs(p.z))));
  }
  const double reach = double(tolerance) * 1.001 + 1e-20;
  // Cells no finer than 2^-40 of the extent keep cell coordinates exact and far inside 64 bits.
  const double inv = 1.0 / std::fmax(4.0 * reach, extent * 0x1p-40);
  struct Axis {
    int64_t cell, side;
  };
  auto axis = [inv](float v) {
    const double q = double(v) * inv;
    const double c = std::floor(q);
    return Axis{static_cast<int64_t>(c), q - c < 0.5 ? -1 : 1};
  };

  CellTable table;
  table.reset(0);
  std::vector<int> next(sw.n, -1);
  std::vector<int> target(sw.n, -1);  // merged index of each survivor, by sweep position
  std::vector<int> open;              // survivors whose windows may still be open, in sweep order
  for (int k = 0; k < sw.n; ++k) {
    const hkVector4& p = sw.positions[k];
    const int v = sw.vertexOf[k];
    const uint32_t minKey = sw.boxes[k].minKeys[0];
    // A vertex with a coordinate that is not finite passes no distance test with any other.
    const bool usable = finite(p);
    int best = -1;
    Axis ax{0, 0}, ay{0, 0}, az{0, 0};
    if (usable) {
      ax = axis(p.x);
      ay = axis(p.y);
      az = axis(p.z);
      for (int i = 0; i < 8; ++i) {
        const Cell cell{ax.cell + ((i & 1) ? ax.side : 0), ay.cell + ((i & 2) ? ay.side : 0),
                        az.cell + ((i & 4) ? az.side : 0)};
        for (int s = table.find(cell); s != -1; s = next[s]) {
          if ((best == -1 || s < best) && minKey <= sw.boxes[s].maxKeys[0] &&
              withinTolerance(sw.positions[s], p, sw.tol2)) {
            best = s;
          }
        }
      }
    }
    if (best != -1) {
      remap[v] = target[best];
      continue;
    }
    target[k] = merged.getSize();
    remap[v] = target[k];
    merged.pushBack(p);
    if (!usable) continue;

    open.push_back(k);
    if (!table.crowded()) {
      next[k] = table.push(Cell{ax.cell, ay.cell, az.cell}, k);
      continue;
    }
    // Windows never reopen (minimum keys only grow), so closed survivors leave for good.
    size_t kept = 0;
    for (int s : open) {
      if (sw.boxes[s].maxKeys[0] >= minKey) open[kept++] = s;
    }
    open.resize(kept);
    table.reset(static_cast<int>(kept));
    for (int s : open) {
      const hkVector4& q = sw.positions[s];
      next[s] = table.push(Cell{axis(q.x).cell, axis(q.y).cell, axis(q.z).cell}, s);
    }
  }
}

}  // namespace

void computeVertexMergeRemap(const hkArray<hkVector4>& vertices, hkArray<hkVector4>& merged,
                             hkArray<int>& remap, float tolerance) {
  const int n = vertices.getSize();
  remap.setSize(n);

  // Four sentinel records after the vertex boxes let the sort round its count up to 4.
  hkLocalBuffer<SortableIntBox> boxes(n + 4);
  const float half = float(double(tolerance) * 0.5);
  for (int i = 0; i < n; ++i) {
    const hkVector4& v = vertices[i];
    hkAabb box;
    for (int c = 0; c < 4; ++c) {
      box.m_min(c) = float(double(v(c)) - half);
      box.m_max(c) = float(double(v(c)) + half);
    }
    setSortableIntBox(boxes[i], box, i);
  }
  for (int i = n; i < n + 4; ++i) boxes[i] = SortableIntBox{{kSentinelSortKey, 0, 0}, -1, {0, 0, 0}};
  sortIntBoxesByMinX(boxes.begin(), n);

  // Positions in sweep order, so the window scans read memory in sequence.
  hkLocalBuffer<hkVector4> positions(n);
  hkLocalBuffer<int> vertexOf(n);
  for (int k = 0; k < n; ++k) {
    vertexOf[k] = boxes[k].index;
    positions[k] = vertices[vertexOf[k]];
  }

  const float tol2 = float(double(tolerance) * tolerance);
  const Sweep sweep{boxes.begin(), positions.begin(), vertexOf.begin(), n, tol2};
  // The grid needs a finite, non-negative tolerance; without one the window sweep runs to the end.
  const bool gridUsable = tolerance >= 0.0f && std::isfinite(tol2);
  const long long budget = gridUsable ? 16LL * n + 4096 : -1;
  const int firstMerged = merged.getSize();
  if (sweepWindows(sweep, budget < 0 ? (1LL << 62) : budget, merged, remap)) return;
  merged.setSize(firstMerged);
  sweepCells(sweep, tolerance, merged, remap);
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
