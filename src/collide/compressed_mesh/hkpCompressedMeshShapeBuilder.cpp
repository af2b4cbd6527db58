/*
 * Turns input triangle geometry into the quantised chunks and full-precision big triangles of a
 * compressed mesh shape. startCompressedMesh creates the mesh and resets the builder. Each subpart
 * is bracketed by openSubpart and closeSubpart, which record where its records begin and how many
 * were added; placeSubpartInstance places that range, so it needs closeSubpart first.
 * addSubpartGeometry snaps a working copy to the error grid, optionally repairing T-junctions,
 * moves oversized and junction triangles to big triangles, and chunks the rest. updateLimits
 * checks the key limits after each addition and warns once.
 */
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"

#include <utility>

#include "collide/compressed_mesh/TJunctionClassification.h"
#include "collide/geometry/VertexMerge.h"
#include "kit/hkError.h"
#include "kit/hkMath.h"
#include "kit/hkQsTransform.h"
#include "kit/hkpTriangleUtil.h"

namespace {

constexpr int kLimitsWarningId = 0x2C1B4E70;
constexpr int kRatioReportLine = 1046;
// Big-triangle vertices closer than this are merged before they are appended to the mesh.
constexpr float kBigVertexMergeTolerance = 0.001f;

// |q - p| over x, y, z: the squared length formed in double and rounded, the root in double.
float edgeLength(const hkVector4& p, const hkVector4& q) {
  const double dx = double(q.x) - p.x;
  const double dy = double(q.y) - p.y;
  const double dz = double(q.z) - p.z;
  return hkMath::sqrt(float(dx * dx + dy * dy + dz * dz));
}

}  // namespace

KitRef<hkpCompressedMeshShape> hkpCompressedMeshShapeBuilder::startCompressedMesh(
    float error, hkpCompressedMeshShape::MaterialType materialType, int bitsPerIndex) {
  // The mesh gets the shared default radius, not a caller-chosen one.
  KitRef<hkpCompressedMeshShape> mesh(new hkpCompressedMeshShape(bitsPerIndex, hkDefaultConvexRadius));
  mesh->m_error = error;
  mesh->m_materialType = materialType;
  mesh->m_bounds.setEmpty();
  // Clearing the key map and the limit result lets the new mesh be checked and warned about
  // afresh.
  m_shapeKeys.clear();
  m_error = error;
  m_limitsResult = hkpCompressedMeshShape::LIMITS_OK;
  return mesh;
}

int hkpCompressedMeshShapeBuilder::openSubpart(hkpCompressedMeshShape* mesh) {
  // Records the current sizes as the subpart's first entries. The returned number is what
  // placeSubpartInstance takes.
  SubpartRecord& r = m_subparts.expandOne();
  r.m_firstChunk = mesh->m_chunks.getSize();
  r.m_firstBigTriangle = mesh->m_bigTriangles.getSize();
  r.m_firstConvexPiece = mesh->m_convexPieces.getSize();
  r.m_firstShapeKey = m_shapeKeys.getSize();
  return m_subparts.getSize() - 1;
}

void hkpCompressedMeshShapeBuilder::closeSubpart(hkpCompressedMeshShape* mesh) {
  // Closes the most recently opened subpart. Counts are the growth since openSubpart, so nothing
  // may be added for another subpart in between.
  if (m_subparts.isEmpty()) return;
  SubpartRecord& r = m_subparts.back();
  r.m_numChunks = mesh->m_chunks.getSize() - r.m_firstChunk;
  r.m_numBigTriangles = mesh->m_bigTriangles.getSize() - r.m_firstBigTriangle;
  r.m_numConvexPieces = mesh->m_convexPieces.getSize() - r.m_firstConvexPiece;
  if (m_createShapeKeyMap) r.m_numShapeKeys = m_shapeKeys.getSize() - r.m_firstShapeKey;
}

void hkpCompressedMeshShapeBuilder::addSubpartGeometry(const hkGeometry& geometry,
                                                       const hkTransform& transform,
                                                       hkpCompressedMeshShape* mesh) {
  // Works on a copy, and places the vertices by transform before snapping them.
  m_geometry.m_vertices = geometry.m_vertices;
  m_geometry.m_triangles = geometry.m_triangles;

  hkQsTransform place;
  place.setFromTransform(transform);
  for (hkVector4& v : m_geometry.m_vertices) v = place.transformPoint(v);

  if (m_fixTJunctions) {
    // With junction repair, snapping happens inside snapTJunctions, after the junctions have been
    // found on the unsnapped positions.
    snapTJunctions();
  } else {
    snapToErrorGrid(m_geometry, m_error);
  }
  // Moves big triangles out of m_geometry and drops degenerate ones before chunk building.
  extractBigTriangles();

  // With nothing left for chunks or big triangles, the big-triangle buffer is cleared and chunk
  // building and the limit check are skipped.
  if (m_geometry.m_triangles.isEmpty() && m_bigTriangleGeometry.m_triangles.isEmpty()) {
    m_bigTriangleGeometry.clear();
    return;
  }
  ChunkConstruction::Result built =
      ChunkConstruction(m_error, m_straddleRatio, mesh->m_materialType).buildChunksRecursive(m_geometry);
  // addChunks may add triangles the chunks could not hold to m_bigTriangleGeometry, so
  // finishBigTriangles must follow it.
  addChunks(built, mesh);
  finishBigTriangles(mesh);
  updateLimits(mesh);
}

void hkpCompressedMeshShapeBuilder::snapVertexToErrorGrid(hkVector4& vertex, float error) {
  // Scales all four lanes by 1/error, then for x, y and z adds 0.5, truncates and scales back.
  // Example: error 0.01 and x 0.123 give 12.3, then 12.8, then 12, then 0.12.
  const float inv = float(1.0 / double(error));
  for (int c = 0; c < 4; ++c) vertex(c) = float(double(vertex(c)) * inv);
  for (int c = 0; c < 3; ++c) {
    const int k = hkMath::truncToInt(float(double(vertex(c)) + 0.5));
    vertex(c) = float(double(k) * error);
  }
}

void hkpCompressedMeshShapeBuilder::snapToErrorGrid(hkGeometry& geometry, float error) {
  for (hkVector4& v : geometry.m_vertices) snapVertexToErrorGrid(v, error);
}

void hkpCompressedMeshShapeBuilder::snapTJunctions() {
  // Optional merging runs before the search, on the placed but unsnapped positions.
  if (m_mergeInputVertices) mergeCloseVertices(m_geometry, m_weldTolerance);
  // m_tJunctions keeps the records of earlier subparts. Only those from this call, from
  // m_firstNewTJunction on, are projected here and marked in extractBigTriangles.
  m_firstNewTJunction = m_tJunctions.getSize();
  findTJunctions(m_geometry, m_tJunctions, m_coincidentVertices, m_tJunctionTolerance, m_weldTolerance);
  // Snapping comes after the search so junctions are found on the input positions. Each junction
  // vertex is then moved back onto its snapped triangle.
  snapToErrorGrid(m_geometry, m_error);

  for (int i = m_firstNewTJunction; i < m_tJunctions.getSize(); ++i) {
    TJunctionRecord& r = m_tJunctions[i];
    const hkGeometry::Triangle& t = m_geometry.m_triangles[r.m_triangleIndex];
    const hkVector4 a = m_geometry.m_vertices[t.m_a];
    const hkVector4 b = m_geometry.m_vertices[t.m_b];
    const hkVector4 c = m_geometry.m_vertices[t.m_c];
    hkVector4& v = m_geometry.m_vertices[r.m_vertexIndex];
    switch (r.m_kind) {
      case TJunctionRecord::KIND_FACE:
        projectOntoTJunctionFace(v, a, b, c);
        break;
      case TJunctionRecord::KIND_EDGE_AB:
        projectOntoTJunctionEdge(v, a, b);
        break;
      case TJunctionRecord::KIND_EDGE_BC:
        projectOntoTJunctionEdge(v, b, c);
        break;
      case TJunctionRecord::KIND_EDGE_CA:
        projectOntoTJunctionEdge(v, c, a);
        break;
      default:
        break;
    }
    // The record keeps the projected position and the snapped corners it was projected onto.
    r.m_position = v;
    r.m_cornerA = a;
    r.m_cornerB = b;
    r.m_cornerC = c;
  }
}

bool hkpCompressedMeshShapeBuilder::projectOntoTJunctionEdge(hkVector4& v, const hkVector4& a,
                                                             const hkVector4& b) {
  const float length = edgeLength(a, b);
  // Both ends may have snapped onto one grid point: no edge to project onto, and no division by 0.
  if (!(length > 0.0f)) return false;
  // r is the distance from a as a fraction of the edge, and s the same fraction measured from b;
  // only r decides. Example: a (0,0,0), b (2,0,0) and v (1,0.1,0) give r about 0.5025, and v moves
  // to about (1.005,0,0).
  const float r = float(double(edgeLength(a, v)) / length);
  const float s = float(1.0 - double(edgeLength(v, b)) / length);
  if (0.0f <= r && r <= 1.0f) {
    // All four lanes are interpolated, w included.
    for (int c = 0; c < 4; ++c) v(c) = float(double(a(c)) + double(r) * (double(b(c)) - a(c)));
    return true;
  }
  // When r is out of range, v stays where it is and both ratios are reported. snapTJunctions
  // ignores the return value.
  HK_REPORT_AT(hkError::MESSAGE_REPORT, -1, "hkpCompressedMeshShapeBuilder", kRatioReportLine,
               "ratio: " << r << ", " << s);
  return false;
}

void hkpCompressedMeshShapeBuilder::projectOntoTJunctionFace(hkVector4& v, const hkVector4& a,
                                                             const hkVector4& b, const hkVector4& c) {
  const double ux = double(a.x) - b.x, uy = double(a.y) - b.y, uz = double(a.z) - b.z;
  const double vx = double(c.x) - b.x, vy = double(c.y) - b.y, vz = double(c.z) - b.z;
  // Normal of the plane through a, b and c, from (a - b) × (c - b) formed in double.
  hkVector4 n(float(uy * vz - uz * vy), float(uz * vx - ux * vz), float(ux * vy - uy * vx), 0.0f);
  normalizeOrZero(n);
  // d is the signed distance of v from that plane along the unit normal. Subtracting n·d drops v
  // onto the plane and leaves w unchanged.
  const float d = float((double(v.x) - a.x) * n.x + (double(v.y) - a.y) * n.y + (double(v.z) - a.z) * n.z);
  v.x = float(v.x - double(n.x) * d);
  v.y = float(v.y - double(n.y) * d);
  v.z = float(v.z - double(n.z) * d);
}

void hkpCompressedMeshShapeBuilder::extractBigTriangles() {
  const int numVertices = m_geometry.m_vertices.getSize();
  hkArray<hkUint8> marked;
  if (m_fixTJunctions) {
    // Marks this call's junction vertices. Their triangles become big triangles, so the projected
    // off-grid positions keep full precision instead of being quantised again.
    marked.setSize(numVertices, 0);
    for (int i = m_firstNewTJunction; i < m_tJunctions.getSize(); ++i)
      marked[m_tJunctions[i].m_vertexIndex] = 1;
  }
  // A triangle spanning more than 65534 grid steps on any axis goes to the big triangles; with
  // error 0.01 that is 655.34 units.
  const double maxExtent = double(m_error) * 65534.0;

  int kept = 0;
  for (int i = 0; i < m_geometry.m_triangles.getSize(); ++i) {
    const hkGeometry::Triangle t = m_geometry.m_triangles[i];
    const hkVector4& a = m_geometry.m_vertices[t.m_a];
    const hkVector4& b = m_geometry.m_vertices[t.m_b];
    const hkVector4& c = m_geometry.m_vertices[t.m_c];
    // Degenerate triangles are dropped altogether.
    if (isTriangleDegenerate(a, b, c, hkDegenerateTriangleTolerance)) continue;
    if (m_fixTJunctions && (marked[t.m_a] || marked[t.m_b] || marked[t.m_c])) {
      addBigTriangle(a, b, c, t.m_material);
      continue;
    }
    float largest = 0.0f;
    for (int axis = 0; axis < 3; ++axis) {
      const float lo = hkMath::min2(a(axis), hkMath::min2(b(axis), c(axis)));
      const float hi = hkMath::max2(a(axis), hkMath::max2(b(axis), c(axis)));
      largest = hkMath::max2(largest, hi - lo);
    }
    if (maxExtent < largest) {
      addBigTriangle(a, b, c, t.m_material);
      continue;
    }
    // Kept triangles are compacted to the front in their original order.
    m_geometry.m_triangles[kept++] = t;
  }
  m_geometry.m_triangles.setSize(kept);

  if (!m_fixTJunctions) return;
  hkArray<int> remap;
  remap.setSize(numVertices, -1);
  int staying = 0;
  // Removes the marked vertices and renumbers the rest in order. Kept triangles never use a marked
  // vertex, since those triangles went to the big triangles, so no remapped corner is -1.
  for (int v = 0; v < numVertices; ++v) {
    if (marked[v]) continue;
    remap[v] = staying;
    m_geometry.m_vertices[staying++] = m_geometry.m_vertices[v];
  }
  m_geometry.m_vertices.setSize(staying);
  for (hkGeometry::Triangle& t : m_geometry.m_triangles) {
    t.m_a = remap[t.m_a];
    t.m_b = remap[t.m_b];
    t.m_c = remap[t.m_c];
  }
}

void hkpCompressedMeshShapeBuilder::addBigTriangle(const hkVector4& a, const hkVector4& b, const hkVector4& c,
                                                   int material) {
  hkArray<hkVector4>& vertices = m_bigTriangleGeometry.m_vertices;
  // Corners shared between big triangles are found through m_bigVertexLookup and stored once.
  const int ia = m_bigVertexLookup.findOrAdd(vertices, a);
  const int ib = m_bigVertexLookup.findOrAdd(vertices, b);
  const int ic = m_bigVertexLookup.findOrAdd(vertices, c);
  m_bigTriangleGeometry.m_triangles.expandOne().set(ia, ib, ic, material);
}

void hkpCompressedMeshShapeBuilder::addChunks(ChunkConstruction::Result& built,
                                              hkpCompressedMeshShape* mesh) {
  for (ChunkConstruction::Unplaced& unplaced : built.m_unplaced) {
    if (unplaced.m_half) {
      // A half of an unplaced triangle is already geometry and is appended whole. Otherwise the
      // single triangle becomes a big triangle.
      ChunkConstruction::appendGeometry(m_bigTriangleGeometry, *unplaced.m_half);
    } else {
      addBigTriangle(unplaced.m_corners[0], unplaced.m_corners[1], unplaced.m_corners[2],
                     unplaced.m_material);
    }
  }
  // Per-triangle materials go after the mesh's own, and the chunks' first entries with them.
  int firstMaterial = -1;
  // The chosen array's size before appending is where this build's per-triangle entries start.
  // Example: 100 one-byte entries already stored and a chunk entry of 5 give 105. Single values
  // per chunk get no offset.
  switch (mesh->m_materialType) {
    case hkpCompressedMeshShape::MATERIAL_ONE_BYTE_PER_TRIANGLE:
      firstMaterial = mesh->m_materials8.getSize();
      break;
    case hkpCompressedMeshShape::MATERIAL_TWO_BYTES_PER_TRIANGLE:
      firstMaterial = mesh->m_materials16.getSize();
      break;
    case hkpCompressedMeshShape::MATERIAL_FOUR_BYTES_PER_TRIANGLE:
      firstMaterial = mesh->m_materials.getSize();
      break;
    default:
      break;
  }
  mesh->m_materials.append(built.m_materials.getData(), built.m_materials.getSize());
  mesh->m_materials16.append(built.m_materials16.getData(), built.m_materials16.getSize());
  mesh->m_materials8.append(built.m_materials8.getData(), built.m_materials8.getSize());
  for (ChunkConstruction::Chunk& chunk : built.m_chunks) {
    if (firstMaterial >= 0) chunk.m_materialInfo += hkUint32(firstMaterial);
    mesh->m_chunks.pushBack(std::move(chunk));
  }
}

int hkpCompressedMeshShapeBuilder::findOrAddVertex(hkArray<hkVector4>& vertices, const hkVector4& point) {
  // Linear search with exact four-lane equality, so a point differing only in w is added as a new
  // vertex.
  for (int i = 0; i < vertices.getSize(); ++i)
    if (vertices[i].equals4(point)) return i;
  vertices.pushBack(point);
  return vertices.getSize() - 1;
}

int hkpCompressedMeshShapeBuilder::finishBigTriangles(hkpCompressedMeshShape* mesh) {
  mergeCloseVertices(m_bigTriangleGeometry, kBigVertexMergeTolerance);
  // New vertices go after the mesh's existing big vertices, so corner numbers are shifted by base.
  const int base = mesh->m_bigVertices.getSize();
  mesh->m_bigVertices.append(m_bigTriangleGeometry.m_vertices.getData(),
                             m_bigTriangleGeometry.m_vertices.getSize());
  const int first = mesh->m_bigTriangles.getSize();
  for (const hkGeometry::Triangle& t : m_bigTriangleGeometry.m_triangles) {
    hkpCompressedMeshShape::BigTriangle& big = mesh->m_bigTriangles.expandOne();
    // Corner numbers past 65535 are cut here; the limit check reports such a mesh.
    big.m_a = hkUint16(base + t.m_a);
    big.m_b = hkUint16(base + t.m_b);
    big.m_c = hkUint16(base + t.m_c);
    big.m_material = hkUint16(t.m_material);
    big.m_weldingInfo = 0;
    big.m_transformIndex = hkpCompressedMeshShape::NO_INDEX;
  }
  // Both are cleared together because the lookup's numbers refer to this vertex array.
  m_bigTriangleGeometry.clear();
  m_bigVertexLookup.clear();
  // Returns the number of the first big triangle added.
  return first;
}

void hkpCompressedMeshShapeBuilder::placeSubpartInstance(int subpart, const hkTransform& transform,
                                                         hkpCompressedMeshShape* mesh,
                                                         hkArray<hkUint32>* keys) {
  hkQsTransform place;
  place.setFromTransform(transform);
  const int t = mesh->m_transforms.getSize();
  mesh->m_transforms.pushBack(place);

  SubpartRecord& r = m_subparts[subpart];
  // The first instance places the subpart's own records. Later ones add copies that share the data
  // and carry the new transform t.
  const bool first = r.m_instanceCount == 0;
  for (int i = r.m_firstChunk; i < r.m_firstChunk + r.m_numChunks; ++i) {
    int measured = i;
    if (first) {
      mesh->m_chunks[i].m_transformIndex = hkUint16(t);
    } else {
      hkpCompressedMeshShape::Chunk& copy = mesh->m_chunks.expandOne();
      // The copy holds no data; dataChunk resolves it to chunk i.
      copy.m_reference = hkUint16(i);
      copy.m_transformIndex = hkUint16(t);
      measured = mesh->m_chunks.getSize() - 1;
    }
    hkAabb box;
    mesh->computeChunkAabb(mesh->m_chunks[measured], box);
    mesh->m_bounds.includeAabb(box);
  }

  for (int j = r.m_firstBigTriangle; j < r.m_firstBigTriangle + r.m_numBigTriangles; ++j) {
    int placed = j;
    if (first) {
      mesh->m_bigTriangles[j].m_transformIndex = hkUint16(t);
    } else {
      // Big triangles are copied whole and share corner numbers into m_bigVertices.
      hkpCompressedMeshShape::BigTriangle copy = mesh->m_bigTriangles[j];
      copy.m_transformIndex = hkUint16(t);
      mesh->m_bigTriangles.pushBack(copy);
      placed = mesh->m_bigTriangles.getSize() - 1;
    }
    const hkpCompressedMeshShape::BigTriangle& big = mesh->m_bigTriangles[placed];
    const hkUint16 corners[3] = {big.m_a, big.m_b, big.m_c};
    hkAabb box;
    for (int k = 0; k < 3; ++k) {
      hkVector4 v = mesh->m_bigVertices[corners[k]];
      // Corners are transformed for the box the same way getChildShape places them.
      if (big.m_transformIndex != hkpCompressedMeshShape::NO_INDEX)
        v = mesh->m_transforms[big.m_transformIndex].transformPoint(v);
      if (k == 0) {
        box.m_min = v;
        box.m_max = v;
      } else {
        box.includePoint(v);
      }
    }
    mesh->m_bounds.includeAabb(box);
  }

  for (int i = r.m_firstConvexPiece; i < r.m_firstConvexPiece + r.m_numConvexPieces; ++i) {
    int measured = i;
    if (first) {
      mesh->m_convexPieces[i].m_transformIndex = hkUint16(t);
    } else {
      hkpCompressedMeshShape::ConvexPiece& copy = mesh->m_convexPieces.expandOne();
      // As with chunks, the copy reads its vertices from piece i.
      copy.m_reference = hkUint16(i);
      copy.m_transformIndex = hkUint16(t);
      measured = mesh->m_convexPieces.getSize() - 1;
    }
    hkAabb box;
    mesh->computeConvexPieceAabb(mesh->m_convexPieces[measured], box);
    mesh->m_bounds.includeAabb(box);
  }

  // Adds the subpart's recorded shape keys once per instance, when a map is made and a list is
  // given.
  if (m_createShapeKeyMap && keys) {
    for (int k = r.m_firstShapeKey; k < r.m_firstShapeKey + r.m_numShapeKeys; ++k)
      keys->pushBack(hkUint32(m_shapeKeys[k]));
  }
  // Later calls for this subpart make copies.
  r.m_instanceCount += 1;
  updateLimits(mesh);
}

void hkpCompressedMeshShapeBuilder::updateLimits(const hkpCompressedMeshShape* mesh) {
  // Once a limit is exceeded, no further check or warning is made until startCompressedMesh resets
  // the result.
  if (m_limitsResult != hkpCompressedMeshShape::LIMITS_OK || !mesh) return;
  m_limitsResult = mesh->checkLimits();
  if (m_limitsResult != hkpCompressedMeshShape::LIMITS_OK) {
    HK_WARN(kLimitsWarningId,
            "compressed mesh exceeds its limits: " << hkpCompressedMeshShape::describeLimit(m_limitsResult));
  }
}
