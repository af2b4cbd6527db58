#include "collide/compressed_mesh/ChunkConstruction.h"

#include <mutex>
#include <utility>

#include "collide/geometry/hkgpIndexedMesh.h"
#include "kit/Parallel.h"
#include "kit/hkCheck.h"
#include "kit/hkMath.h"

namespace {

constexpr double kMaxChunkExtentSteps = 65534.0;
constexpr double kStraddleSteps = 65535.0;

// The piece as a geometry of its own: its vertices in order of first use, its triangles in order.
void copyOutPiece(const hkGeometry& source, const std::vector<int>& triangles,
                  const std::vector<int>& vertices, std::vector<int>& local, hkGeometry& out) {
  out.m_vertices.reserveExactly(int(vertices.size()));
  for (std::size_t i = 0; i < vertices.size(); ++i) {
    local[std::size_t(vertices[i])] = int(i);
    out.m_vertices.pushBack(source.m_vertices[vertices[i]]);
  }
  out.m_triangles.reserveExactly(int(triangles.size()));
  for (const int i : triangles) {
    const hkGeometry::Triangle& t = source.m_triangles[i];
    out.m_triangles.expandOne().set(local[std::size_t(t.m_a)], local[std::size_t(t.m_b)],
                                    local[std::size_t(t.m_c)], t.m_material);
  }
}

// Puts what a later part of the walk built after what an earlier part built. Parts are walked
// apart only when there are no per-triangle materials to number in chunk order.
void appendLater(ChunkConstruction::Result& out, ChunkConstruction::Result&& later) {
  for (ChunkConstruction::Unplaced& unplaced : later.m_unplaced)
    out.m_unplaced.push_back(std::move(unplaced));
  for (ChunkConstruction::Chunk& chunk : later.m_chunks) out.m_chunks.push_back(std::move(chunk));
}

}  // namespace

// Per-vertex marks over the whole geometry for splitting and copying out pieces; one per walk
// running in parallel, so the marks never depend on which thread takes which piece.
class ChunkConstruction::SplitScratchPool {
 public:
  struct Scratch {
    std::vector<unsigned char> m_used;  // bit 0: in the lower half, bit 1: in the upper half
    std::vector<int> m_local;           // a piece vertex's number in the copy of the piece
  };

  explicit SplitScratchPool(int numVertices) : m_numVertices(numVertices) {}

  std::unique_ptr<Scratch> take() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_free.empty()) {
        std::unique_ptr<Scratch> scratch = std::move(m_free.back());
        m_free.pop_back();
        return scratch;
      }
    }
    std::unique_ptr<Scratch> scratch(new Scratch);
    scratch->m_used.assign(std::size_t(m_numVertices), 0);
    scratch->m_local.resize(std::size_t(m_numVertices));
    return scratch;
  }

  // The marks must be clear again (splitAtPlane checks those of each piece it splits).
  void give(std::unique_ptr<Scratch> scratch) {
    HK_CHECK(scratch->m_used.size() == std::size_t(m_numVertices));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_free.push_back(std::move(scratch));
  }

 private:
  int m_numVertices;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<Scratch>> m_free;
};

ChunkConstruction::ChunkConstruction(float error, float straddleRatio,
                                     hkpCompressedMeshShape::MaterialType materialType)
    : m_error(error), m_straddleRatio(straddleRatio), m_materialType(materialType) {}

ChunkConstruction::Piece ChunkConstruction::Piece::whole(const hkGeometry& geometry) {
  // Every vertex, used or not, so the whole piece's vertex count and box are the geometry's own.
  Piece piece;
  piece.m_triangles.resize(std::size_t(geometry.m_triangles.getSize()));
  for (int i = 0; i < geometry.m_triangles.getSize(); ++i) piece.m_triangles[std::size_t(i)] = i;
  piece.m_vertices.resize(std::size_t(geometry.m_vertices.getSize()));
  for (int i = 0; i < geometry.m_vertices.getSize(); ++i) piece.m_vertices[std::size_t(i)] = i;
  return piece;
}

ChunkConstruction::Result ChunkConstruction::buildChunksRecursive(const hkGeometry& geometry) const {
  // Per-triangle materials are numbered in chunk order, so with those the halves are walked in
  // order; otherwise every chunk stands alone.
  const bool inParallel = m_materialType == hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK ||
                          m_materialType == hkpCompressedMeshShape::MATERIAL_NONE;
  SplitScratchPool scratch(geometry.m_vertices.getSize());
  Result out;
  walk(geometry, Piece::whole(geometry), out, inParallel, scratch);
  return out;
}

void ChunkConstruction::walk(const hkGeometry& source, Piece piece, Result& out, bool inParallel,
                             SplitScratchPool& scratch) const {
  // Pieces of at least this many triangles are split here and their two halves walked in
  // parallel; smaller ones, and all when the walk stays in order, depth first on one thread. Such a
  // piece becomes some 64 chunks, about 4 ms of work on one thread, far above the few microseconds
  // a hand-over costs, and a million triangles are still cut into some 64 pieces to share out.
  constexpr std::size_t kParallelWalkTriangles = 16384;
  if (!inParallel || piece.m_triangles.size() < kParallelWalkTriangles) {
    // A piece is let go as soon as it is split.
    std::vector<Piece> pending;
    pending.push_back(std::move(piece));
    while (!pending.empty()) {
      Piece next = std::move(pending.back());
      pending.pop_back();
      Piece lower, upper;
      const bool split = chunkOrSplit(source, next, out, lower, upper, scratch);
      next = Piece();
      if (!split) continue;
      pending.push_back(std::move(upper));
      pending.push_back(std::move(lower));
    }
    return;
  }
  Piece lower, upper;
  const bool split = chunkOrSplit(source, piece, out, lower, upper, scratch);
  piece = Piece();
  if (!split) return;
  Result upperOut;
  Parallel::invoke([&] { walk(source, std::move(lower), out, inParallel, scratch); },
                   [&] { walk(source, std::move(upper), upperOut, inParallel, scratch); });
  appendLater(out, std::move(upperOut));
}

bool ChunkConstruction::chunkOrSplit(const hkGeometry& source, const Piece& piece, Result& out, Piece& lower,
                                     Piece& upper, SplitScratchPool& pool) const {
  hkAabb box;
  box.setEmpty();
  if (!piece.m_vertices.empty()) {
    for (const int v : piece.m_vertices) box.includePoint(source.m_vertices[v]);
    box.m_min.w = 0.0f;
    box.m_max.w = 0.0f;
  }
  const float extent[3] = {box.m_max.x - box.m_min.x, box.m_max.y - box.m_min.y, box.m_max.z - box.m_min.z};
  const float ex = hkMath::fabs(extent[0]), ey = hkMath::fabs(extent[1]), ez = hkMath::fabs(extent[2]);
  int axis;
  if (ey > ex) {
    axis = ez > ey ? 2 : 1;
  } else {
    axis = ez > ex ? 2 : 0;
  }

  const bool fits = piece.m_vertices.size() <= std::size_t(MAX_CHUNK_VERTICES) &&
                    !(double(extent[axis]) > double(m_error) * kMaxChunkExtentSteps) &&
                    !(m_materialType == hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK &&
                      hasMixedMaterials(source, piece));
  std::unique_ptr<SplitScratchPool::Scratch> scratch = pool.take();
  if (fits) {
    hkGeometry geometry;
    copyOutPiece(source, piece.m_triangles, piece.m_vertices, scratch->m_local, geometry);
    pool.give(std::move(scratch));
    buildChunk(geometry, box, out);
    return false;
  }

  const float plane = float((double(box.m_min(axis)) + box.m_max(axis)) / 2.0);
  splitAtPlane(source, piece, axis, plane, out, lower, upper, scratch->m_used);

  const bool lowerUsed = !lower.m_triangles.empty();
  const bool upperUsed = !upper.m_triangles.empty();
  if (lowerUsed != upperUsed) {
    Piece& half = lowerUsed ? lower : upper;
    Unplaced& unplaced = out.m_unplaced.emplace_back();
    unplaced.m_half.reset(new hkGeometry);
    copyOutPiece(source, half.m_triangles, half.m_vertices, scratch->m_local, *unplaced.m_half);
    half = Piece();
  }
  pool.give(std::move(scratch));
  return lowerUsed && upperUsed;
}

bool ChunkConstruction::hasMixedMaterials(const hkGeometry& source, const Piece& piece) const {
  for (std::size_t i = 1; i < piece.m_triangles.size(); ++i)
    if (source.m_triangles[piece.m_triangles[i]].m_material !=
        source.m_triangles[piece.m_triangles[0]].m_material)
      return true;
  return false;
}

void ChunkConstruction::splitAtPlane(const hkGeometry& source, const Piece& piece, int axis, float plane,
                                     Result& out, Piece& lower, Piece& upper,
                                     std::vector<unsigned char>& used) const {
  HK_CHECK(used.size() == std::size_t(source.m_vertices.getSize()));
#if HK_CHECKS_ON
  for (const int v : piece.m_vertices) HK_CHECK(used[std::size_t(v)] == 0);
#endif
  // Each half keeps its triangles in order and its vertices in order of first use, as a copy of
  // the half would number them.
  for (const int i : piece.m_triangles) {
    const hkGeometry::Triangle& t = source.m_triangles[i];
    const hkVector4& a = source.m_vertices[t.m_a];
    const hkVector4& b = source.m_vertices[t.m_b];
    const hkVector4& c = source.m_vertices[t.m_c];
    const int side = classifyTriangleAtPlane(a, b, c, plane, axis);
    if (side == SIDE_BIG) {
      Unplaced& unplaced = out.m_unplaced.emplace_back();
      unplaced.m_corners[0] = a;
      unplaced.m_corners[1] = b;
      unplaced.m_corners[2] = c;
      unplaced.m_material = t.m_material;
      continue;
    }
    const bool below = side == SIDE_LOWER;
    Piece& half = below ? lower : upper;
    const unsigned char bit = below ? 1 : 2;
    half.m_triangles.push_back(i);
    for (const int v : {t.m_a, t.m_b, t.m_c}) {
      if (used[std::size_t(v)] & bit) continue;
      used[std::size_t(v)] |= bit;
      half.m_vertices.push_back(v);
    }
  }
  for (const int v : piece.m_vertices) used[std::size_t(v)] = 0;
}

int ChunkConstruction::classifyTriangleAtPlane(const hkVector4& a, const hkVector4& b, const hkVector4& c,
                                               float plane, int axis) const {
  const float lo = hkMath::min2(a(axis), hkMath::min2(b(axis), c(axis)));
  const float hi = hkMath::max2(a(axis), hkMath::max2(b(axis), c(axis)));
  if (lo < plane && plane < hi) {
    const float width = hi - lo;
    if (double(m_error) * kStraddleSteps * double(m_straddleRatio) < double(width)) return SIDE_BIG;
  }
  const float centre = float((double(lo) + hi) / 2.0);
  return centre < plane ? SIDE_LOWER : SIDE_UPPER;
}

void ChunkConstruction::appendGeometry(hkGeometry& target, const hkGeometry& source) {
  const int base = target.m_vertices.getSize();
  for (const hkGeometry::Triangle& t : source.m_triangles)
    target.m_triangles.expandOne().set(t.m_a + base, t.m_b + base, t.m_c + base, t.m_material);
  target.m_vertices.append(source.m_vertices.getData(), source.m_vertices.getSize());
}

void ChunkConstruction::buildChunk(const hkGeometry& geometry, const hkAabb& box, Result& out) const {
  Chunk& chunk = out.m_chunks.emplace_back();
  chunk.m_offset = box.m_min;
  switch (m_materialType) {
    case hkpCompressedMeshShape::MATERIAL_ONE_BYTE_PER_TRIANGLE:
      chunk.m_materialInfo = hkUint32(out.m_materials8.getSize());
      break;
    case hkpCompressedMeshShape::MATERIAL_TWO_BYTES_PER_TRIANGLE:
      chunk.m_materialInfo = hkUint32(out.m_materials16.getSize());
      break;
    case hkpCompressedMeshShape::MATERIAL_FOUR_BYTES_PER_TRIANGLE:
      chunk.m_materialInfo = hkUint32(out.m_materials.getSize());
      break;
    default:
      chunk.m_materialInfo = 0xFFFFFFFFu;
      break;
  }
  quantizeChunkVertices(m_error, chunk.m_offset, geometry, chunk.m_vertices);

  hkgpIndexedMesh stripMesh;
  stripMesh.appendTriangles(geometry);
  hkArray<hkArray<int>> strips;
  hkArray<int> leftovers;
  hkArray<int> order;
  StripBuildSettings settings;
  settings.minVertices = 4;
  settings.maxVertices = 0xffff;
  settings.extraStartTries = 0;
  stripMesh.buildStrips(strips, leftovers, order, settings);

  for (const hkArray<int>& strip : strips) chunk.m_stripLengths.pushBack(hkUint16(strip.getSize()));

  int cursor = 0;
  for (const hkArray<int>& strip : strips) {
    const int n = strip.getSize();
    for (int j = 0; j < n; ++j) {
      chunk.m_indices.pushBack(hkUint16(strip[j]));
      storeTriangleMaterial(chunk, j < n - 2 ? geometry.m_triangles[order[cursor++]].m_material : -1, out);
    }
  }
  for (int i = 0; i < leftovers.getSize(); ++i) {
    chunk.m_indices.pushBack(hkUint16(leftovers[i]));
    storeTriangleMaterial(chunk, i % 3 == 0 ? geometry.m_triangles[order[cursor++]].m_material : -1, out);
  }
  reduceArrayCapacity(chunk.m_indices);
}

void ChunkConstruction::quantizeChunkVertices(float error, const hkVector4& offset,
                                              const hkGeometry& geometry, hkArray<hkUint16>& out) {
  const float inv = float(1.0 / double(error));
  const int n = geometry.m_vertices.getSize();
  out.setSize(3 * n);
  for (int i = 0; i < n; ++i) {
    const hkVector4& v = geometry.m_vertices[i];
    for (int c = 0; c < 3; ++c) {
      const float d = v(c) - offset(c);
      const float t = float(double(d) * inv);
      const float u = float(double(t) + 0.5);
      out[3 * i + c] = hkUint16(hkUint32(hkMath::truncToInt(u)) & 0xFFFFu);
    }
  }
}

void ChunkConstruction::storeTriangleMaterial(Chunk& chunk, int material, Result& out) const {
  switch (m_materialType) {
    case hkpCompressedMeshShape::MATERIAL_FOUR_BYTES_PER_TRIANGLE:
      out.m_materials.pushBack(hkUint32(material));
      break;
    case hkpCompressedMeshShape::MATERIAL_TWO_BYTES_PER_TRIANGLE:
      out.m_materials16.pushBack(hkUint16(material));
      break;
    case hkpCompressedMeshShape::MATERIAL_ONE_BYTE_PER_TRIANGLE:
      out.m_materials8.pushBack(hkUint8(material));
      break;
    case hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK:
      if (chunk.m_materialInfo == 0xFFFFFFFFu) chunk.m_materialInfo = hkUint32(material);
      break;
    default:
      break;
  }
}
