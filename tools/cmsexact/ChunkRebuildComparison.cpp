/*
 * Rebuilds a compressed mesh from a sample's chunk data and compares the result with the sample.
 * rebuild decodes each chunk's strips and loose triangles with chunkTriangles and reorders them
 * with inFirstUseOrder. It turns grid indices back into coordinates that snap onto the same grid
 * points and feeds one geometry per transform to the builder. It then copies the sample's big
 * triangles over as they are and welds through a freshly built MOPP code. compare lines the
 * rebuilt chunks up with the sample's by index, and differences turns that into text;
 * checkStripRules separately replays one chunk's strips on an indexed mesh of its triangles.
 */
#include "ChunkRebuildComparison.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>

#include "CmsExactComparison.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"
#include "collide/geometry/hkgpIndexedMesh.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/welding/hkpMeshWeldingUtility.h"
#include "kit/KitRef.h"

namespace {

using Chunk = hkpCompressedMeshShape::Chunk;

// One decoded triangle as three chunk-local vertex numbers.
struct ChunkTriangle {
  int v[3];
};

// The chunk's triangles in key order with the winding they were added with (odd strip triangles
// swap their first two corners back).
std::vector<ChunkTriangle> chunkTriangles(const Chunk& chunk) {
  std::vector<ChunkTriangle> out;
  int pos = 0;
  for (const hkUint16 n : chunk.m_stripLengths) {
    // pos walks m_indices: a strip of n indices yields n-2 triangles, e.g. indices 0 1 2 3 4 give
    // (0,1,2), (2,1,3), (2,3,4), and pos then moves past all n.
    for (int j = 0; j + 2 < int(n); ++j) {
      const int a = chunk.m_indices[pos + j], b = chunk.m_indices[pos + j + 1],
                c = chunk.m_indices[pos + j + 2];
      out.push_back((j & 1) ? ChunkTriangle{{b, a, c}} : ChunkTriangle{{a, b, c}});
    }
    pos += n;
  }
  // Indices after the last strip are read as plain triangles, three at a time; one or two trailing
  // indices are dropped.
  for (; pos + 2 < chunk.m_indices.getSize(); pos += 3)
    out.push_back({{chunk.m_indices[pos], chunk.m_indices[pos + 1], chunk.m_indices[pos + 2]}});
  return out;
}

// The triangles reordered, and their corners rotated (winding kept), so that taking their corners
// in order meets the vertices in ascending order, as a split half numbers them; the first such
// triangle in key order is taken each time. Unchanged when no such order exists.
std::vector<ChunkTriangle> inFirstUseOrder(const std::vector<ChunkTriangle>& triangles) {
  std::vector<ChunkTriangle> out;
  std::vector<bool> used(triangles.size(), false);
  // next is the smallest vertex number that no chosen triangle has met yet.
  int next = 0;
  while (out.size() < triangles.size()) {
    bool found = false;
    for (size_t i = 0; i < triangles.size() && !found; ++i) {
      if (used[i]) continue;
      // A rotation fits when each corner is either already met (below n) or exactly the next new
      // one, which advances n; e.g. with next 0, (0,1,2) fits and leaves next at 3, while (1,0,2)
      // fits in no rotation because 1 or 2 comes before a new 0 or 1.
      for (int r = 0; r < 3 && !found; ++r) {
        const ChunkTriangle t{{triangles[i].v[r], triangles[i].v[(r + 1) % 3], triangles[i].v[(r + 2) % 3]}};
        int n = next;
        bool fits = true;
        for (const int v : t.v) {
          if (v == n) {
            ++n;
          } else if (v > n) {
            fits = false;
          }
        }
        if (!fits) continue;
        out.push_back(t);
        used[i] = true;
        next = n;
        found = true;
      }
    }
    // When no remaining triangle fits, the whole input is returned in key order, not the partial
    // result.
    if (!found) return triangles;
  }
  return out;
}

// The grid index the builder's snap gives a coordinate.
int snappedIndex(float x, float error) {
  // Every intermediate is narrowed to float, so float rounding of the reciprocal and the product
  // is kept. Adding 0.5 and truncating rounds up for positive values but moves negative ones
  // toward zero: a scaled -3.0 gives int(-2.5) = -2.
  const float inv = float(1.0 / double(error));
  const float scaled = float(double(x) * double(inv));
  return int(float(double(scaled) + 0.5));
}

// A coordinate that the snap turns into grid index k: the snap truncates toward zero, so an
// on-grid negative value moves one step up unless it is handed in one step lower.
float coordinateSnappingTo(int k, float error) {
  // Candidates are tried in the order k, k-1, k+1; e.g. for k = -3, -3*error snaps to -2, while
  // -4*error scales to -4, int(-3.5) = -3, so -4*error is returned. When none snaps to k, the
  // plain product is returned.
  for (const int m : {k, k - 1, k + 1}) {
    const float x = float(double(m) * double(error));
    if (snappedIndex(x, error) == k) return x;
  }
  return float(double(k) * double(error));
}

// Reports the first differing element divided by stride, so with stride 3 over flat x,y,z arrays
// it is a vertex number. When one array is a prefix of the other, the result is the shorter length
// over stride; equal arrays give -1.
int firstDifference(const hkArray<hkUint16>& a, const hkArray<hkUint16>& b, int stride) {
  const int n = std::min(a.getSize(), b.getSize());
  for (int i = 0; i < n; ++i)
    if (a[i] != b[i]) return i / stride;
  return a.getSize() == b.getSize() ? -1 : n / stride;
}

// Compares representations, so 0.0 and -0.0 differ and a NaN equals a NaN with the same bits.
bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

// A chunk's vertices as a multiset of grid points.
std::vector<std::array<hkUint16, 3>> gridPoints(const Chunk& chunk) {
  // Sorting makes the comparison ignore vertex order while repeated grid points still count.
  std::vector<std::array<hkUint16, 3>> out;
  for (int v = 0; v < chunk.getNumVertices(); ++v)
    out.push_back({chunk.m_vertices[3 * v], chunk.m_vertices[3 * v + 1], chunk.m_vertices[3 * v + 2]});
  std::sort(out.begin(), out.end());
  return out;
}

// Appends the sample's big triangles and vertices as they are, and their corners to the bounds.
void takeOverBigTriangles(const hkpCompressedMeshShape& sample, hkpCompressedMeshShape& mesh) {
  // base shifts the sample's big-vertex indices past whatever big vertices the mesh already holds.
  const int base = mesh.m_bigVertices.getSize();
  mesh.m_bigVertices.append(sample.m_bigVertices.getData(), sample.m_bigVertices.getSize());
  for (const hkpCompressedMeshShape::BigTriangle& t : sample.m_bigTriangles) {
    hkpCompressedMeshShape::BigTriangle& big = mesh.m_bigTriangles.expandOne();
    big = t;
    big.m_a = hkUint16(base + t.m_a);
    big.m_b = hkUint16(base + t.m_b);
    big.m_c = hkUint16(base + t.m_c);
    // The sample's welding info is cleared, so any welding these triangles carry afterwards comes
    // from the rebuild's own welding pass.
    big.m_weldingInfo = 0;
    // Only corners that index an existing big vertex widen the bounds.
    for (const hkUint16 corner : {big.m_a, big.m_b, big.m_c})
      if (corner < mesh.m_bigVertices.getSize()) mesh.m_bounds.includePoint(mesh.m_bigVertices[corner]);
  }
}

}  // namespace

KitRef<hkpCompressedMeshShape> ChunkRebuildComparison::rebuild(const hkpCompressedMeshShape& sample) {
  const float error = sample.m_error;
  std::vector<hkGeometry> geometries(size_t(sample.m_transforms.getSize()));
  for (const Chunk& chunk : sample.m_chunks) {
    // Chunks with m_reference set, and those whose transform index has no transform, add nothing.
    // The others land in the geometry of their transform, in chunk order.
    if (chunk.m_reference != hkpCompressedMeshShape::NO_INDEX || chunk.m_transformIndex >= geometries.size())
      continue;
    hkGeometry& g = geometries[chunk.m_transformIndex];
    // base is where this chunk's vertices start in the geometry, so its chunk-local triangle
    // indices can be shifted onto them.
    const int base = g.m_vertices.getSize();
    int low[3];
    for (int axis = 0; axis < 3; ++axis)
      low[axis] = int(std::lround(double(chunk.m_offset(axis)) / double(error)));
    for (int v = 0; v < chunk.getNumVertices(); ++v) {
      hkVector4 p(0, 0, 0, 0);
      for (int axis = 0; axis < 3; ++axis)
        p(axis) = coordinateSnappingTo(low[axis] + int(chunk.m_vertices[3 * v + axis]), error);
      g.m_vertices.pushBack(p);
    }
    const std::vector<ChunkTriangle> decoded = chunkTriangles(chunk);
    for (const ChunkTriangle& t : inFirstUseOrder(decoded))
      g.m_triangles.expandOne().set(base + t.v[0], base + t.v[1], base + t.v[2], int(chunk.m_materialInfo));
  }
  KitRef<hkpCompressedMeshShape> mesh;
  {
    // The builder lives in its own block, so it is destroyed before the big triangles are taken
    // over and the mesh is welded.
    hkpCompressedMeshShapeBuilder builder;
    builder.m_fixTJunctions = false;
    mesh = builder.startCompressedMesh(error, hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK, 17);
    for (const hkGeometry& g : geometries) {
      // Each geometry becomes its own subpart, placed once with the identity transform, so
      // subparts follow transform order.
      const int subpart = builder.openSubpart(mesh.get());
      builder.addSubpartGeometry(g, hkTransform::getIdentity(), mesh.get());
      builder.closeSubpart(mesh.get());
      builder.placeSubpartInstance(subpart, hkTransform::getIdentity(), mesh.get(), nullptr);
    }
  }
  takeOverBigTriangles(sample, *mesh);
  // A MOPP code and welding are built only when the mesh is within its limits and a code results;
  // otherwise the mesh comes back without this welding step, which compare reads from
  // m_weldingType.
  if (mesh->checkLimits() == hkpCompressedMeshShape::LIMITS_OK) {
    const KitRef<hkpMoppCode> code = CmsExactComparison::buildSystemCode(*mesh);
    if (code) {
      const KitRef<hkpMoppBvTreeShape> tree(new hkpMoppBvTreeShape(mesh.get(), code.get()));
      hkpMeshWeldingUtility::weldMeshEdges(*mesh, *tree, hkpWeldingUtility::WELDING_TYPE_TWO_SIDED,
                                           /*weldOpenEdges=*/true, /*disableInconsistentEdges=*/false);
    }
  }
  return mesh;
}

RebuildComparison ChunkRebuildComparison::compare(const hkpCompressedMeshShape& ours,
                                                  const hkpCompressedMeshShape& sample) {
  RebuildComparison r;
  r.ourChunks = ours.m_chunks.getSize();
  r.sampleChunks = sample.m_chunks.getSize();
  r.welded = ours.m_weldingType != hkpWeldingUtility::WELDING_TYPE_NONE;
  const MeshTriangles ourTriangles(ours), sampleTriangles(sample);
  r.bigTriangles = MeshTriangles::compare(ourTriangles.bigTriangles(), sampleTriangles.bigTriangles());
  // Only chunk indices present in both meshes are compared; a count mismatch shows in ourChunks
  // and sampleChunks.
  for (int i = 0; i < std::min(r.ourChunks, r.sampleChunks); ++i) {
    const Chunk& a = ours.m_chunks[i];
    const Chunk& b = sample.m_chunks[i];
    ChunkComparison c;
    c.offsetEqual = sameBits(a.m_offset.x, b.m_offset.x) && sameBits(a.m_offset.y, b.m_offset.y) &&
                    sameBits(a.m_offset.z, b.m_offset.z);
    c.verticesEqual = gridPoints(a) == gridPoints(b);
    c.triangles = MeshTriangles::compare(ourTriangles.chunk(i), sampleTriangles.chunk(i));
    // The vertex array is flat x,y,z, so stride 3 reports a vertex number.
    c.firstVertexDifference = firstDifference(a.m_vertices, b.m_vertices, 3);
    c.firstStripDifference = firstDifference(a.m_stripLengths, b.m_stripLengths, 1);
    c.firstIndexDifference = firstDifference(a.m_indices, b.m_indices, 1);
    c.ourVertices = a.getNumVertices();
    c.sampleVertices = b.getNumVertices();
    c.ourStrips = a.m_stripLengths.getSize();
    c.sampleStrips = b.m_stripLengths.getSize();
    r.chunks.push_back(c);
  }
  return r;
}

std::vector<std::string> RebuildComparison::differences() const {
  std::vector<std::string> out;
  if (ourChunks != sampleChunks)
    out.push_back("chunk count (ours " + std::to_string(ourChunks) + ", file " +
                  std::to_string(sampleChunks) + ")");
  // When the rebuild is unwelded, that alone is reported, and welding counts below are left out
  // because they would only echo the missing pass.
  if (!welded) out.push_back("no MOPP code could be built over the rebuild, so it has no welding");
  // what prefixes each text, e.g. "chunk 2 "; differing counts are given against the sample's
  // triangle count.
  const auto triangleDifferences = [&](const std::string& what, const TriangleSetComparison& t) {
    if (t.onlyOurs || t.onlySample)
      out.push_back(what + "triangles (" + std::to_string(t.onlyOurs) + " only in ours, " +
                    std::to_string(t.onlySample) + " only in the file)");
    if (welded && t.weldingDifferences)
      out.push_back(what + "welding (" + std::to_string(t.weldingDifferences) + " of " +
                    std::to_string(t.sample) + " triangles)");
    if (t.materialDifferences)
      out.push_back(what + "materials (" + std::to_string(t.materialDifferences) + " of " +
                    std::to_string(t.sample) + " triangles)");
  };
  triangleDifferences("big ", bigTriangles);
  for (size_t i = 0; i < chunks.size(); ++i) {
    const ChunkComparison& c = chunks[i];
    const std::string chunk = "chunk " + std::to_string(i) + " ";
    if (!c.offsetEqual) out.push_back(chunk + "offset");
    // A vertex count mismatch is reported instead of the grid-point comparison.
    if (c.ourVertices != c.sampleVertices) {
      out.push_back(chunk + "vertices (ours " + std::to_string(c.ourVertices) + ", file " +
                    std::to_string(c.sampleVertices) + ")");
    } else if (!c.verticesEqual) {
      out.push_back(chunk + "vertices");
    }
    triangleDifferences(chunk, c.triangles);
  }
  return out;
}

std::string ChunkRebuildComparison::checkStripRules(const hkpCompressedMeshShape& shape, int chunkNumber) {
  using Triangle = hkgpIndexedMesh::Triangle;
  const Chunk& chunk = shape.m_chunks[chunkNumber];
  const std::vector<ChunkTriangle> triangles = chunkTriangles(chunk);
  hkgpIndexedMesh mesh;
  std::vector<Triangle*> byKey;
  for (size_t i = 0; i < triangles.size(); ++i) {
    const ChunkTriangle& t = triangles[i];
    // Triangles are added in key order with their key as the tag, so byKey[i] is key i's triangle;
    // a null result is read as a repeated vertex.
    byKey.push_back(mesh.addTriangle(t.v[0], t.v[1], t.v[2], int(i), 0, 0));
    if (!byKey.back()) return "triangle " + std::to_string(i) + " repeats a vertex";
  }
  const auto valenceSum = [](const Triangle* t) {
    return t->m_vertices[0]->m_valence + t->m_vertices[1]->m_valence + t->m_vertices[2]->m_valence;
  };
  const StripBuildSettings settings;
  hkgpIndexedMesh::StripBuffer buffer;
  // Longest walk from an unvisited triangle (the last of equal edges), leaving the marks as found.
  const auto longest = [&](Triangle* t, int& edge) {
    int best = 0;
    for (int e = 0; e < 3; ++e) {
      mesh.walkStrip(t, e, buffer, settings);
      const int len = buffer.getSize() + 2;
      // A walk marks the triangles it takes as visited; clearing them keeps trial walks from
      // changing later ones. len counts vertices: triangles plus two.
      for (const auto& entry : buffer) entry.m_triangle->m_flags &= ~Triangle::VISITED;
      // >= lets the last of equally long edges win.
      if (len >= best) {
        best = len;
        edge = e;
      }
    }
    return best;
  };
  // Smallest valence sum among still-unvisited triangles whose longest walk reaches minVertices;
  // INT_MAX when none could start.
  const auto smallestStartSum = [&]() {
    int smallest = INT_MAX;
    for (Triangle* t : byKey) {
      int edge = 0;
      if (!t->isVisited() && longest(t, edge) >= settings.minVertices)
        smallest = std::min(smallest, valenceSum(t));
    }
    return smallest;
  };

  // key counts triangles consumed so far and pos the indices consumed; a strip of n indices covers
  // n-2 triangles.
  int key = 0, pos = 0;
  for (int s = 0; s < chunk.m_stripLengths.getSize(); ++s) {
    const std::string where = "strip " + std::to_string(s) + ": ";
    const int n = chunk.m_stripLengths[s];
    if (n < settings.minVertices) return where + "shorter than four vertices";
    Triangle* first = byKey[size_t(key)];
    int entry = -1;
    // The entry edge runs from the strip's first index to its second; with several matches the
    // last is kept.
    for (int e = 0; e < 3; ++e)
      if (first->m_vertices[e]->m_index == chunk.m_indices[pos] &&
          first->m_vertices[(e + 1) % 3]->m_index == chunk.m_indices[pos + 1])
        entry = e;
    if (entry < 0) return where + "no entry edge";
    // This runs before the strip is walked, so only the triangles of earlier strips, left visited
    // by their walks, are out of the running.
    if (valenceSum(first) != smallestStartSum())
      return where + "a triangle of a smaller valence sum could start";
    // Which of equal edges comes last depends on the corner order the triangle was added with,
    // which the chunk does not keep; its length does not.
    int bestEdge = 0;
    if (longest(first, bestEdge) != n) return where + "not the longest start edge";
    // This walk is not undone: its triangles stay visited, which takes them out of
    // smallestStartSum for later strips.
    mesh.walkStrip(first, entry, buffer, settings);
    if (buffer.getSize() != n - 2) return where + "the walk differs in length";
    for (int k = 0; k < buffer.getSize(); ++k)
      if (buffer[k].m_triangle != byKey[size_t(key + k)]) return where + "the walk takes other triangles";
    key += n - 2;
    pos += n;
  }
  // Triangles after the last strip are leftovers; their valence sums must not decrease, and equal
  // sums are allowed.
  int previous = INT_MIN;
  for (size_t i = size_t(key); i < byKey.size(); ++i) {
    int edge = 0;
    if (longest(byKey[i], edge) >= settings.minVertices)
      return "leftover " + std::to_string(i - size_t(key)) + " could start a strip";
    if (valenceSum(byKey[i]) < previous)
      return "leftover " + std::to_string(i - size_t(key)) + " out of valence order";
    previous = valenceSum(byKey[i]);
  }
  // An empty string means every rule held.
  return {};
}
