#include "collide/compressed_mesh/TJunctionFinder.h"

#include "kit/Parallel.h"
#include "kit/hkAabb.h"
#include "kit/hkMath.h"
#include "kit/hkpTriangleUtil.h"

namespace {

// Query boxes are built from clamped vertices so that an infinite coordinate stays finite.
constexpr float kLargestCoordinate = hkAabb::EMPTY_MIN;

constexpr int kInplaceKeys = 128;
constexpr int kVerticesPerBlock = 1024;

// |p - q| with the differences and the sum of squares rounded to float, the root in double.
float distance(const hkVector4& p, const hkVector4& q) {
  const float dx = p.x - q.x;
  const float dy = p.y - q.y;
  const float dz = p.z - q.z;
  return hkMath::sqrt(float(double(dx) * dx + double(dy) * dy + double(dz) * dz));
}

// p - q over x, y, z, each lane rounded; w 0.
hkVector4 difference(const hkVector4& p, const hkVector4& q) {
  return hkVector4(p.x - q.x, p.y - q.y, p.z - q.z, 0.0f);
}

float clampCoordinate(float v) {
  if (v < -kLargestCoordinate) return -kLargestCoordinate;
  if (v > kLargestCoordinate) return kLargestCoordinate;
  return v;
}

}  // namespace

hkpSimpleMeshShape* wrapGeometryInSimpleMesh(const hkGeometry& geometry) {
  hkpSimpleMeshShape* mesh = new hkpSimpleMeshShape(hkDefaultConvexRadius);
  mesh->m_vertices = geometry.m_vertices;
  mesh->m_triangles.setSize(geometry.m_triangles.getSize());
  for (int i = 0; i < geometry.m_triangles.getSize(); ++i) {
    const hkGeometry::Triangle& t = geometry.m_triangles[i];
    hkpSimpleMeshShape::Triangle& s = mesh->m_triangles[i];
    s.m_a = t.m_a;
    s.m_b = t.m_b;
    s.m_c = t.m_c;
  }
  return mesh;
}

void findTJunctions(const hkGeometry& geometry, hkArray<TJunctionRecord>& records,
                    hkArray<hkVector4>& coincidentVertices, float tolerance, float weldTolerance,
                    TJunctionTreeBuilder buildTree) {
  bool anyTriangle = false;
  for (const hkGeometry::Triangle& t : geometry.m_triangles) {
    if (!isTriangleDegenerate(geometry.m_vertices[t.m_a], geometry.m_vertices[t.m_b],
                              geometry.m_vertices[t.m_c], hkDegenerateTriangleTolerance)) {
      anyTriangle = true;
      break;
    }
  }
  if (!anyTriangle) return;

  hkpSimpleMeshShape* mesh = wrapGeometryInSimpleMesh(geometry);
  hkpBvTreeShape* tree = buildTree ? buildTree(*mesh) : nullptr;
  // Without a tree (no code could be compiled) there is nothing to ask.
  if (tree) {
    scanTJunctionVertices(*mesh, *tree, records, coincidentVertices, tolerance, weldTolerance);
    tree->removeReference();
  }
  mesh->removeReference();
}

namespace {

// The search for one vertex: records in the order of the query's keys, and whether the vertex is
// coincident with a corner of a nearby triangle.
bool scanVertex(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree, int i,
                hkArray<TJunctionRecord>& records, float tolerance, float weldTolerance) {
  const hkVector4& p = mesh.m_vertices[i];
  hkAabb box;
  for (int c = 0; c < 4; ++c) {
    const double v = clampCoordinate(p(c));
    box.m_min(c) = float(v - tolerance);
    box.m_max(c) = float(v + tolerance);
  }
  hkInplaceArray<hkpShapeKey, kInplaceKeys> keys;
  tree.queryKeysInAabb(box, keys);

  bool coincident = false;
  for (int k = 0; k < keys.getSize(); ++k) {
    const hkpShapeKey key = keys[k];
    if (key >= hkUint32(mesh.m_triangles.getSize())) continue;
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
    if (i == t.m_a || i == t.m_b || i == t.m_c) continue;
    const hkVector4& a = mesh.m_vertices[t.m_a];
    const hkVector4& b = mesh.m_vertices[t.m_b];
    const hkVector4& c = mesh.m_vertices[t.m_c];
    if (isCoincidentVertex(p, a, weldTolerance) || isCoincidentVertex(p, b, weldTolerance) ||
        isCoincidentVertex(p, c, weldTolerance)) {
      coincident = true;
      continue;
    }
    const int kind = classifyPointOnTriangle(p, a, b, c, tolerance);
    if (kind == TJunctionRecord::KIND_NONE) continue;
    if (kind != TJunctionRecord::KIND_FACE) {
      const int corners[3] = {t.m_a, t.m_b, t.m_c};
      const int start = corners[kind - 1];
      const int end = corners[kind % 3];
      // A triangle joining the vertex to that edge already exists: no junction.
      if (hasHitTriangleWithCorners(mesh, keys, i, start, end)) continue;
    }
    TJunctionRecord& r = records.expandOne();
    r.m_position = p;
    r.m_vertexIndex = i;
    r.m_triangleIndex = int(key);
    r.m_kind = kind;
    r.m_cornerA = a;
    r.m_cornerB = b;
    r.m_cornerC = c;
  }
  return coincident;
}

}  // namespace

void scanTJunctionVertices(const hkpSimpleMeshShape& mesh, const hkpBvTreeShape& tree,
                           hkArray<TJunctionRecord>& records, hkArray<hkVector4>& coincidentVertices,
                           float tolerance, float weldTolerance) {
  // Vertices are searched in blocks on several threads, each block into lists of its own; the
  // lists are joined in vertex order afterwards.
  struct Block {
    hkArray<TJunctionRecord> records;
    hkArray<hkVector4> coincident;
  };
  const int numVertices = mesh.m_vertices.getSize();
  const int numBlocks = (numVertices + kVerticesPerBlock - 1) / kVerticesPerBlock;
  hkArray<Block> blocks(numBlocks);
  Parallel::forRange(numBlocks, 1, [&](int first, int last) {
    for (int b = first; b < last; ++b) {
      Block& block = blocks[b];
      const int end = hkMath::min2(numVertices, (b + 1) * kVerticesPerBlock);
      for (int i = b * kVerticesPerBlock; i < end; ++i) {
        if (scanVertex(mesh, tree, i, block.records, tolerance, weldTolerance))
          block.coincident.pushBack(mesh.m_vertices[i]);
      }
    }
  });
  for (const Block& block : blocks) {
    records.append(block.records.getData(), block.records.getSize());
    coincidentVertices.append(block.coincident.getData(), block.coincident.getSize());
  }
}

void normalizeOrZero(hkVector4& n) {
  const float nn = n.lengthSquared3();
  if (nn == 0.0f) {
    n.setZero();
  } else {
    const double inv = 1.0 / double(hkMath::sqrt(nn));
    n.set(float(n.x * inv), float(n.y * inv), float(n.z * inv), 0.0f);
  }
}

bool isCoincidentVertex(const hkVector4& p, const hkVector4& q, float weldTolerance) {
  if (p.equals4(q)) return true;
  return distance(p, q) <= weldTolerance;
}

int classifyPointOnTriangle(const hkVector4& p, const hkVector4& a, const hkVector4& b, const hkVector4& c,
                            float tolerance) {
  const double tol = tolerance;
  const float dPA = distance(p, a);
  const float dPB = distance(p, b);
  const float dPC = distance(p, c);

  const float dAB = distance(b, a);
  if (dAB > dPA && dAB > dPB && tol > (double(dPA) + dPB) - dAB) return TJunctionRecord::KIND_EDGE_AB;
  const float dBC = distance(c, b);
  if (dBC > dPB && dBC > dPC && tol > (double(dPB) + dPC) - dBC) return TJunctionRecord::KIND_EDGE_BC;
  const float dCA = distance(a, c);
  if (dCA > dPC && dCA > dPA && tol > (double(dPA) + dPC) - dCA) return TJunctionRecord::KIND_EDGE_CA;

  const hkVector4 ab = difference(b, a);
  const hkVector4 bc = difference(c, b);
  const hkVector4 ca = difference(a, c);
  hkVector4 n;
  n.setCross(ab, bc);
  normalizeOrZero(n);

  const hkVector4 pa = difference(p, a);
  const hkVector4 pb = difference(p, b);
  const hkVector4 pc = difference(p, c);
  if (!(hkMath::fabs(n.dot3(pa)) <= tolerance)) return TJunctionRecord::KIND_NONE;
  hkVector4 e;
  e.setCross(pa, ab);
  if (!(n.dot3(e) < tolerance)) return TJunctionRecord::KIND_NONE;
  e.setCross(pb, bc);
  if (!(n.dot3(e) < tolerance)) return TJunctionRecord::KIND_NONE;
  e.setCross(pc, ca);
  if (!(n.dot3(e) < tolerance)) return TJunctionRecord::KIND_NONE;
  return TJunctionRecord::KIND_FACE;
}

bool hasHitTriangleWithCorners(const hkpSimpleMeshShape& mesh, const hkArray<hkpShapeKey>& hitKeys,
                               int vertex, int edgeStart, int edgeEnd) {
  auto named = [&](int v) { return v == vertex || v == edgeStart || v == edgeEnd; };
  for (const hkpShapeKey key : hitKeys) {
    if (key >= hkUint32(mesh.m_triangles.getSize())) continue;
    const hkpSimpleMeshShape::Triangle& t = mesh.m_triangles[int(key)];
    if (named(t.m_a) && named(t.m_b) && named(t.m_c)) return true;
  }
  return false;
}
