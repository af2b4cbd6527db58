/*
 * Decodes a compressed triangle mesh for collision queries by splitting each shape key into
 * section, winding bit and position, then mapping it to a big triangle, a chunk triangle or a
 * convex piece. A chunk triangle is rebuilt by walking the chunk's strip-then-list indices,
 * dequantising its 16-bit grid vertices and placing them with the chunk's own transform. A chunk
 * may borrow another chunk's data through m_reference. Key iteration (getNextKey, collectKeys) and
 * decoding (getChildShape) share one rule for which triangles get keys, so a handed-out key
 * decodes again. checkLimits reports content that the key layout cannot address.
 */
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"

#include <cstring>

#include "kit/Parallel.h"
#include "kit/hkCheck.h"
#include "kit/hkpTriangleShape.h"
#include "kit/hkpTriangleUtil.h"

namespace {

// The all-ones invalid key marks the end of iteration. Passed to getNextKey, it also marks the
// place before the first key.
const hkUint32 kEndMarker = HK_INVALID_SHAPE_KEY;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Chunk

int hkpCompressedMeshShape::Chunk::nextTrianglePosition(int position, int& winding) const {
  // Winding stays 0 unless the returned position lies inside a strip at an odd offset from the
  // strip's start.
  winding = 0;
  const int size = m_indices.getSize();
  // A negative position asks for the first triangle, which starts at index 0 whenever there are
  // any indices.
  if (position < 0) return size > 0 ? 0 : -1;

  int p = position + 1;
  int s = 0;
  int k = 0;
  const int numStrips = m_stripLengths.getSize();
  // Walks the strips with s as the current strip's first index and e one past its last. Example:
  // strip lengths {5} and 11 indices. Position 0 gives p 1, an odd offset, so winding is 1.
  // Position 2 gives p 3, which is e - 2, so p jumps to 5, the list start.
  for (; k < numStrips; ++k) {
    const int e = s + m_stripLengths[k];
    if (p < e) {
      if (p >= e - 2) {
        p = e;  // the strip's last two positions start no triangle
      } else {
        // Odd offsets in a strip name triangles whose corner order is reversed; getChildShape
        // swaps their corners back.
        winding = (p - s) & 1;
      }
      break;
    }
    s = e;
  }
  // Continuing the example, position 5 gives p 6, which is not on a triple boundary from s = 5, so
  // it is raised to 8.
  if (k == numStrips) {
    // In the list part: triangles start every third index after the strips.
    while ((p - s) % 3 != 0) ++p;
  }
  // Returns -1 once p reaches the index count.
  return p < size ? p : -1;
}

namespace {

// One grid coordinate: origin + error * q formed in double and rounded to float once.
float dequantizeLane(float origin, float error, hkUint16 q) {
  // Forming the value in double and rounding once means the same grid number always decodes to the
  // same float, with no rounding between the multiply and the add.
  return float(double(origin) + double(error) * double(q));
}

// Reads the grid numbers at offset, offset + 1 and offset + 2, and keeps origin's w lane.
void dequantizePoint(const hkVector4& origin, const hkArray<hkUint16>& grid, int offset, float error,
                     hkVector4& out) {
  out.set(dequantizeLane(origin.x, error, grid[offset + 0]), dequantizeLane(origin.y, error, grid[offset + 1]),
          dequantizeLane(origin.z, error, grid[offset + 2]), origin.w);
}

}  // namespace

void hkpCompressedMeshShape::Chunk::dequantizeVertex(int offset, float error, hkVector4& out) const {
  // Offsets must be vertex numbers times three, so that a triple never straddles two vertices.
  HK_CHECK(offset % 3 == 0);
  dequantizePoint(m_offset, m_vertices, offset, error, out);
}

void hkpCompressedMeshShape::Chunk::dequantizeTriangle(int first, int second, int third, float error,
                                                       hkVector4* out) const {
  dequantizeVertex(first, error, out[0]);
  dequantizeVertex(second, error, out[1]);
  dequantizeVertex(third, error, out[2]);
}

// ---------------------------------------------------------------------------------------------
// Shape

hkpCompressedMeshShape::hkpCompressedMeshShape(int bitsPerIndex, float radius)
    : hkpShapeCollection(HK_SHAPE_COMPRESSED_MESH, COLLECTION_COMPRESSED_MESH),
      m_bitsPerIndex(bitsPerIndex),
      m_bitsPerWIndex(bitsPerIndex + 1),
      m_wIndexMask(int((hkUint64(1) << ((bitsPerIndex + 1) & 63)) - 1)),
      m_indexMask(int((hkUint64(1) << (bitsPerIndex & 63)) - 1)),
      m_radius(radius) {
  m_bounds.setEmpty();
}

// A chunk with m_reference set is an instance copy holding no data of its own. The lookup goes one
// step to the referenced chunk, and an index past the chunk array yields null, which callers treat
// as nothing to decode.
const hkpCompressedMeshShape::Chunk* hkpCompressedMeshShape::dataChunk(const Chunk& chunk) const {
  if (chunk.m_reference == NO_INDEX) return &chunk;
  if (chunk.m_reference >= m_chunks.getSize()) return nullptr;
  return &m_chunks[chunk.m_reference];
}

hkpCompressedMeshShape::Chunk* hkpCompressedMeshShape::dataChunk(Chunk& chunk) {
  return const_cast<Chunk*>(static_cast<const hkpCompressedMeshShape*>(this)->dataChunk(chunk));
}

// NO_INDEX means the record is already in mesh space, so it gets the identity.
bool hkpCompressedMeshShape::placement(hkUint16 transformIndex, hkQsTransform& out) const {
  if (transformIndex == NO_INDEX) {
    out.setIdentity();
    return true;
  }
  if (transformIndex >= m_transforms.getSize()) return false;
  out = m_transforms[transformIndex];
  return true;
}

bool hkpCompressedMeshShape::bigTriangleCorners(const BigTriangle& t, hkVector4* out) const {
  const int n = m_bigVertices.getSize();
  // Corner numbers index m_bigVertices. Any corner out of range makes the triangle undecodable
  // rather than reading past the array.
  if (t.m_a >= n || t.m_b >= n || t.m_c >= n) return false;
  out[0] = m_bigVertices[t.m_a];
  out[1] = m_bigVertices[t.m_b];
  out[2] = m_bigVertices[t.m_c];
  return true;
}

int hkpCompressedMeshShape::getMaxChunks() const {
  if (!keyLayoutUsable()) return 0;
  // Section 0 belongs to big triangles and the all-ones section to convex pieces, which leaves
  // sections 1 to convexSection - 1 for chunks. With n = 17 that is 16383 - 1 = 16382 chunks.
  return int(convexSection()) - 1;
}

int hkpCompressedMeshShape::getMaxBigTriangles() const {
  if (!keyLayoutUsable()) return 0;
  // Big-triangle keys are plain numbers in the low n bits, so 2^n of them fit.
  return m_indexMask + 1;
}

hkpShapeKey hkpCompressedMeshShape::getFirstKey() const {
  return getNextKey(kEndMarker);
}

hkpShapeKey hkpCompressedMeshShape::getNextKey(hkpShapeKey key) const {
  // With n outside 1..29 the fields cannot be formed, so the iteration is empty.
  if (!keyLayoutUsable()) return kEndMarker;

  hkUint32 section = 0;
  int position = -1;
  int chunk = 0;
  bool inBigTriangles = true;
  int bigStart = 0;
  // Decodes where the previous key left off. Position ignores the winding bit, so both windings of
  // a start position resume at the same place.
  if (key != kEndMarker) {
    section = key >> m_bitsPerWIndex;
    position = int(key & hkUint32(m_indexMask));
    if (section == 0) {
      bigStart = position + 1;
    } else {
      // A convex-piece key also lands here. Its section equals convexSection, which skips the
      // chunk walk below, so position leads straight to the next piece.
      inBigTriangles = false;
      chunk = int(section - 1);
    }
  }

  if (inBigTriangles) {
    // Big triangles beyond the key range get no key (checkLimits reports them).
    const int count = hkMath::min2(m_bigTriangles.getSize(), getMaxBigTriangles());
    for (int i = bigStart; i < count; ++i)
      if (bigTriangleHasKey(i)) return getBigTriangleKey(i);
    // With all big triangles done, the chunk walk starts before the first position of chunk 0.
    section = 0;
    chunk = 0;
    position = -1;
  }

  if (section != convexSection()) {
    // Chunks beyond the key range get no keys either.
    const int numChunks = hkMath::min2(m_chunks.getSize(), getMaxChunks());
    if (chunk < numChunks) {
      ShapeBuffer buffer;
      // A chunk without a further key leaves position at -1, where the next chunk starts.
      for (; chunk < numChunks; ++chunk) {
        const hkpShapeKey next = nextChunkKey(chunk, position, buffer);
        if (next != kEndMarker) return next;
      }
    }
  }

  // Convex pieces.
  const int nextPiece = position + 1;
  // This is reached once every chunk is exhausted (position -1, so piece 0 comes next) or after a
  // convex-piece key. Pieces past 2^n get no key, as in collectKeys.
  if (nextPiece < m_convexPieces.getSize() && nextPiece <= m_indexMask)
    return (convexSection() << m_bitsPerWIndex) | hkUint32(nextPiece);
  return kEndMarker;
}

bool hkpCompressedMeshShape::bigTriangleHasKey(int triangle) const {
  hkVector4 v[3];
  // Big triangles that cannot be decoded, or that are degenerate, are skipped by both iteration
  // paths.
  return bigTriangleCorners(m_bigTriangles[triangle], v) &&
         !isTriangleDegenerate(v[0], v[1], v[2], hkDegenerateTriangleTolerance);
}

hkpShapeKey hkpCompressedMeshShape::nextChunkKey(int chunk, int& position, ShapeBuffer& buffer) const {
  // Decoding through getChildShape applies the same corner, index and transform checks that later
  // queries of the key will meet.
  const Chunk* data = dataChunk(m_chunks[chunk]);
  if (data) {
    for (;;) {
      int winding;
      position = data->nextTrianglePosition(position, winding);
      // Positions beyond the key's index bits get no key (checkLimits reports the chunk).
      if (position < 0 || position > m_indexMask) break;
      const hkpShapeKey key = getChunkKey(chunk, position, winding);
      const hkpShape* shape = getChildShape(key, buffer);
      // A triangle whose indices or transform do not resolve is skipped, and the loop moves on
      // from the advanced position.
      if (!shape) continue;
      const hkpTriangleShape* t = static_cast<const hkpTriangleShape*>(shape);
      if (!isTriangleDegenerate(t->m_vertexA, t->m_vertexB, t->m_vertexC, hkDegenerateTriangleTolerance))
        return key;
    }
  }
  // Reset so that getNextKey starts the next chunk from its beginning.
  position = -1;
  return kEndMarker;
}

void hkpCompressedMeshShape::appendChunkKeys(int chunk, hkArray<hkpShapeKey>& keys,
                                             ShapeBuffer& buffer) const {
  // Starts at -1, the chunk's first triangle, and stops at the end marker, so the keys come in
  // position order.
  for (int position = -1;;) {
    const hkpShapeKey key = nextChunkKey(chunk, position, buffer);
    if (key == kEndMarker) return;
    keys.pushBack(key);
  }
}

void hkpCompressedMeshShape::collectKeys(hkArray<hkpShapeKey>& keys) const {
  if (!keyLayoutUsable()) return;
  const int bigCount = hkMath::min2(m_bigTriangles.getSize(), getMaxBigTriangles());
  for (int i = 0; i < bigCount; ++i)
    if (bigTriangleHasKey(i)) keys.pushBack(getBigTriangleKey(i));
  // Every chunk's keys follow from the chunk alone, so blocks of chunks are walked in parallel.
  // A block of this many chunks is some 16,000 triangles to decode, about 1 ms of work on one
  // thread, far above the few microseconds a hand-over costs, and a million triangles still give
  // some 64 blocks to share out.
  constexpr int kChunksPerKeyBlock = 64;
  const int numChunks = hkMath::min2(m_chunks.getSize(), getMaxChunks());
  // Each block collects into its own array with its own ShapeBuffer, because getChildShape
  // constructs the triangle inside the buffer it is given. The second callback appends each
  // block's keys to the result.
  Parallel::forBlocksJoined<hkArray<hkpShapeKey>>(
      numChunks, kChunksPerKeyBlock,
      [&](int begin, int end, hkArray<hkpShapeKey>& found) {
        ShapeBuffer buffer;
        for (int chunk = begin; chunk < end; ++chunk) appendChunkKeys(chunk, found, buffer);
      },
      [&](const hkArray<hkpShapeKey>& found) { keys.append(found.getData(), found.getSize()); });
  // Convex pieces get keys without being decoded, capped at 2^n like the key's position field.
  const int pieces = hkMath::min2(m_convexPieces.getSize(), m_indexMask + 1);
  for (int piece = 0; piece < pieces; ++piece)
    keys.pushBack((convexSection() << m_bitsPerWIndex) | hkUint32(piece));
}

const hkpShape* hkpCompressedMeshShape::getChildShape(hkpShapeKey key, ShapeBuffer& buffer) const {
  if (!keyLayoutUsable() || key == kEndMarker) return nullptr;
  const hkUint32 section = key >> m_bitsPerWIndex;
  // low keeps the winding bit above the n position bits. For big triangles it is simply the
  // triangle number, because their keys set no bit above n - 1.
  const hkUint32 low = key & hkUint32(m_wIndexMask);
  const int winding = int(low >> m_bitsPerIndex);
  // Pieces are not decoded: nothing in the system creates one.
  if (section == convexSection()) return nullptr;

  hkVector4 v[3];
  hkUint16 weldingInfo = 0;
  if (section == 0) {
    if (low >= hkUint32(m_bigTriangles.getSize())) return nullptr;
    const BigTriangle& t = m_bigTriangles[int(low)];
    if (!bigTriangleCorners(t, v)) return nullptr;
    if (t.m_transformIndex != NO_INDEX) {
      hkQsTransform place;
      if (!placement(t.m_transformIndex, place)) return nullptr;
      // A big triangle with a transform is placed here; one without is already in mesh space.
      for (hkVector4& p : v) p = place.transformPoint(p);
    }
    weldingInfo = t.m_weldingInfo;  // big triangles keep theirs whatever the welding type
  } else {
    if (section - 1 >= hkUint32(m_chunks.getSize())) return nullptr;
    const Chunk& c = m_chunks[int(section - 1)];
    const Chunk* d = dataChunk(c);
    hkQsTransform place;
    if (!d || !placement(c.m_transformIndex, place)) return nullptr;
    const int position = int(low & hkUint32(m_indexMask));
    // The triangle reads indices position, position + 1 and position + 2, and all three must
    // exist.
    if (position + 2 >= d->m_indices.getSize()) return nullptr;
    int offsets[3];
    for (int i = 0; i < 3; ++i) {
      // Index times three is the vertex's first lane in m_vertices, and all three lanes must be
      // present.
      offsets[i] = 3 * int(d->m_indices[position + i]);
      if (offsets[i] + 2 >= d->m_vertices.getSize()) return nullptr;
    }
    // With no welding, or before initWeldingInfo has sized the array, the triangle keeps welding
    // info 0.
    if (m_weldingType != hkpWeldingUtility::WELDING_TYPE_NONE && position < d->m_weldingInfo.getSize())
      weldingInfo = d->m_weldingInfo[position];
    // Dequantises the data chunk's grid but places it with c's own transform, so each instance
    // copy lands where its placement puts it.
    d->dequantizeTriangle(offsets[0], offsets[1], offsets[2], m_error, v);
    for (hkVector4& p : v) p = place.transformPoint(p);
    // Swapping the first and third corners undoes the reversed order of odd strip offsets, so
    // every triangle of a strip keeps one facing.
    if (winding) {
      hkVector4 first = v[0];
      v[0] = v[2];
      v[2] = first;
    }
  }

  // Decoded triangles carry the kit's shared radius, not this shape's m_radius.
  hkpTriangleShape* tri =
      constructInBuffer<hkpTriangleShape>(buffer, hkDefaultConvexRadius, weldingInfo, m_weldingType);
  tri->m_vertexA = v[0];
  tri->m_vertexB = v[1];
  tri->m_vertexC = v[2];
  return tri;
}

hkUint32 hkpCompressedMeshShape::getCollisionFilterInfo(hkpShapeKey key) const {
  // Falls back to the default filter info when no material table is attached or the key cannot be
  // decoded.
  if (!m_meshMaterials || !keyLayoutUsable() || key == kEndMarker) return m_defaultCollisionFilterInfo;
  const hkUint32 section = key >> m_bitsPerWIndex;
  hkUint32 entry;
  if (section == 0) {
    const hkUint32 low = key & hkUint32(m_wIndexMask);
    if (low >= hkUint32(m_bigTriangles.getSize())) return m_defaultCollisionFilterInfo;
    entry = m_bigTriangles[int(low)].m_material;
  } else if (section != convexSection() && m_materialType == MATERIAL_SINGLE_VALUE_PER_CHUNK &&
             section - 1 < hkUint32(m_chunks.getSize())) {
    // The per-chunk value comes from the data chunk, so instance copies share their source's
    // entry.
    const Chunk* d = dataChunk(m_chunks[int(section - 1)]);
    if (!d) return m_defaultCollisionFilterInfo;
    entry = d->m_materialInfo;
  } else {
    return m_defaultCollisionFilterInfo;
  }
  // m_numMaterials 0 leaves the entry unchecked. Otherwise an entry past the table falls back to
  // the default.
  if (m_numMaterials != 0 && entry >= m_numMaterials) return m_defaultCollisionFilterInfo;
  hkUint32 info;
  // Entries sit m_materialStriding bytes apart, and the first four bytes of each are the filter
  // info; memcpy reads them without needing alignment. Example: stride 8 and entry 3 read bytes 24
  // to 27.
  std::memcpy(&info, static_cast<const hkUint8*>(m_meshMaterials) + size_t(m_materialStriding) * entry, 4);
  return info;
}

void hkpCompressedMeshShape::getAabb(const hkTransform& localToWorld, float tolerance, hkAabb& out) const {
  hkVector4 center, halfExtents;
  for (int i = 0; i < 4; ++i) {
    // Center and half extents are formed per lane in double and rounded once.
    const double mx = m_bounds.m_max(i), mn = m_bounds.m_min(i);
    center(i) = float((mx + mn) * 0.5);
    halfExtents(i) = float((mx - mn) * 0.5);
  }
  hkAabbUtil::calcAabb(localToWorld, halfExtents, center, tolerance, out);
}

void hkpCompressedMeshShape::initWeldingInfo(hkpWeldingUtility::WeldingType type) {
  // The type is stored even for NONE, and getChildShape reads it to ignore per-chunk welding.
  m_weldingType = type;
  if (type == hkpWeldingUtility::WELDING_TYPE_NONE) return;
  for (Chunk& c : m_chunks) {
    // Entries no triangle owns (the last two of every strip, the inner ones of list triangles,
    // degenerate triangles) are never welded; they get the fixed value 0 so the output is
    // reproducible. Entries already present keep their values.
    c.m_weldingInfo.setSize(c.m_indices.getSize(), hkUint16(0));
  }
}

void hkpCompressedMeshShape::setWeldingInfo(hkpShapeKey key, hkUint16 info) {
  // Keys that decode to no stored entry are ignored.
  if (!keyLayoutUsable() || key == kEndMarker) return;
  const hkUint32 section = key >> m_bitsPerWIndex;
  if (section == 0) {
    const hkUint32 index = key & hkUint32(m_wIndexMask);
    if (index < hkUint32(m_bigTriangles.getSize())) m_bigTriangles[int(index)].m_weldingInfo = info;
    return;
  }
  if (section - 1 >= hkUint32(m_chunks.getSize())) return;
  Chunk* d = dataChunk(m_chunks[int(section - 1)]);
  const int position = int(key & hkUint32(m_indexMask));
  // Writes into the data chunk, so instance copies that reference it share the value. A position
  // beyond the chunk's welding array, as before initWeldingInfo, is ignored.
  if (d && position < d->m_weldingInfo.getSize()) d->m_weldingInfo[position] = info;
}

void hkpCompressedMeshShape::computeChunkAabb(const Chunk& chunk, hkAabb& out) const {
  out.setEmpty();
  hkQsTransform place;
  const Chunk* d = dataChunk(chunk);
  // Vertices come from the data chunk but the transform from the chunk passed in, so an instance
  // copy is measured where it is placed. An unresolved reference or transform leaves the box
  // empty.
  if (!d || !placement(chunk.m_transformIndex, place)) return;
  hkArray<hkVector4> points;
  points.reserveExactly(d->getNumVertices());
  for (int i = 0; i < d->getNumVertices(); ++i) {
    hkVector4 v;
    d->dequantizeVertex(3 * i, m_error, v);
    points.pushBack(place.transformPoint(v));
  }
  hkAabbUtil::calcPointsAabb(points.getData(), points.getSize(), out);
}

void hkpCompressedMeshShape::computeConvexPieceAabb(const ConvexPiece& piece, hkAabb& out) const {
  out.setEmpty();
  const ConvexPiece* d = &piece;
  // A referencing piece reads its vertices from the piece it names, one step only, as dataChunk
  // does for chunks.
  if (piece.m_reference != NO_INDEX) {
    if (piece.m_reference >= m_convexPieces.getSize()) return;
    d = &m_convexPieces[piece.m_reference];
  }
  hkQsTransform place;
  if (!placement(piece.m_transformIndex, place)) return;
  hkArray<hkVector4> points;
  // Only complete x, y, z triples are read.
  for (int i = 0; i + 2 < d->m_vertices.getSize(); i += 3) {
    hkVector4 v;
    dequantizePoint(d->m_offset, d->m_vertices, i, m_error, v);
    points.pushBack(place.transformPoint(v));
  }
  hkAabbUtil::calcPointsAabb(points.getData(), points.getSize(), out);
}

hkpCompressedMeshShape::LimitsResult hkpCompressedMeshShape::checkLimits() const {
  // The checks run in a fixed order and return the first limit exceeded, so a later problem stays
  // hidden until the earlier ones are gone.
  if (!keyLayoutUsable()) return LIMIT_BITS_PER_INDEX;
  if (m_chunks.getSize() > getMaxChunks()) return LIMIT_CHUNKS;
  if (m_bigTriangles.getSize() > getMaxBigTriangles()) return LIMIT_BIG_TRIANGLES;
  if (m_bigVertices.getSize() > MAX_BIG_VERTICES) return LIMIT_BIG_VERTICES;
  for (const Chunk& c : m_chunks)
    if (c.m_indices.getSize() > m_indexMask + 1) return LIMIT_CHUNK_INDICES;
  if (m_convexPieces.getSize() > m_indexMask + 1) return LIMIT_CONVEX_PIECES;
  return LIMITS_OK;
}

const char* hkpCompressedMeshShape::describeLimit(LimitsResult result) {
  switch (result) {
    case LIMITS_OK:
      return "within limits";
    case LIMIT_BITS_PER_INDEX:
      return "bits per index out of range";
    case LIMIT_CHUNKS:
      return "too many chunks";
    case LIMIT_BIG_TRIANGLES:
      return "too many big triangles";
    case LIMIT_BIG_VERTICES:
      return "too many big vertices";
    case LIMIT_CHUNK_INDICES:
      return "too many indices in a chunk";
    case LIMIT_CONVEX_PIECES:
      return "too many convex pieces";
  }
  // Reached for values outside the enumeration.
  return "unknown limit";
}
