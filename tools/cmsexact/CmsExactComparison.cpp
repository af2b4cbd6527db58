/*
 * Builds our MOPP code over a shape container and checks it, and welding through it, against what
 * a NIF sample stores. compareMopp checks origin, scale and code bytes bit for bit, and compares
 * indented tree listings so that layout alone does not count as a difference. weldAndCompare welds
 * a fresh copy of the sample's mesh through a given code and diffs the welding info per key.
 * boundsFromChunks checks the stored bounds against the chunk boxes. judge gathers all of these
 * into an ExactnessVerdict, whose differences() turns the failed checks into text.
 */
#include "CmsExactComparison.h"

#include <cstring>
#include <string>

#include "CmsSampleReader.h"
#include "MoppTreeListing.h"
#include "RadiusOverrideContainer.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "collide/welding/hkpMeshWeldingUtility.h"

namespace {

// Compares bit patterns, so -0.0 and 0.0 differ and a NaN matches an identical NaN.
bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof(float)) == 0;
}

}  // namespace

KitRef<hkpMoppCode> CmsExactComparison::buildSystemCode(const hkpShapeContainer& container) {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  return buildMoppCode(&container, settings).code;
}

KitRef<hkpMoppCode> CmsExactComparison::buildCode(const hkpShapeContainer& container, float radius,
                                                  bool chunkSubdivision, bool primitiveSplitting) {
  // The view gives the builder the container's triangles with the given radius in place of the
  // container's own.
  RadiusOverrideContainer view(container, radius);
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = chunkSubdivision;
  settings.m_primitiveSplitting = primitiveSplitting;
  return buildMoppCode(&view, settings).code;
}

MoppMatch CmsExactComparison::compareMopp(const hkpMoppCode& ours, const hkpMoppCode& sample) {
  MoppMatch m;
  m.ourOffset = ours.m_info.m_offset;
  m.sampleOffset = sample.m_info.m_offset;
  m.originEqual = sameBits(m.ourOffset.x, m.sampleOffset.x) && sameBits(m.ourOffset.y, m.sampleOffset.y) &&
                  sameBits(m.ourOffset.z, m.sampleOffset.z);
  m.scaleEqual = sameBits(m.ourOffset.w, m.sampleOffset.w);
  m.ourSize = ours.getCodeSize();
  m.sampleSize = sample.getCodeSize();
  // Only the shared prefix is scanned. With sizes 10 and 12 and the first 10 bytes equal,
  // firstDifference becomes 10, the shorter size.
  const int common = m.ourSize < m.sampleSize ? m.ourSize : m.sampleSize;
  for (int i = 0; i < common && m.firstDifference < 0; ++i) {
    if (ours.m_data[i] != sample.m_data[i]) m.firstDifference = i;
  }
  if (m.firstDifference < 0 && m.ourSize != m.sampleSize) m.firstDifference = common;
  m.bytesEqual = m.firstDifference < 0;
  // A difference only at index sampleSize - 1 still counts here; a size mismatch never does.
  m.bytesEqualButLast = m.ourSize == m.sampleSize && (m.bytesEqual || m.firstDifference == m.sampleSize - 1);

  const std::string a = MoppTreeListing::list(ours.m_data.begin(), m.ourSize);
  const std::string b = MoppTreeListing::list(sample.m_data.begin(), m.sampleSize);
  m.treeEqual = a == b;
  if (!m.treeEqual) {
    int lineNo = 0;
    size_t i = 0;
    // Counts the newlines before the first differing character, so the result is the 0-based line
    // that differs. When one listing is a prefix of the other, it is the line right after the
    // shorter one.
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
      if (a[i] == '\n') ++lineNo;
      ++i;
    }
    m.firstTreeDifference = lineNo;
  }
  return m;
}

hkUint16 CmsExactComparison::weldingInfoOf(const hkpCompressedMeshShape& shape, hkpShapeKey key) {
  // The bits above m_bitsPerWIndex pick the section: 0 means a big triangle, n means chunk n - 1.
  // With m_bitsPerWIndex 17, key 0x20005 has section 1 and so names chunk 0.
  const hkUint32 section = key >> shape.m_bitsPerWIndex;
  if (section == 0) return shape.m_bigTriangles[int(key & hkUint32(shape.m_wIndexMask))].m_weldingInfo;
  const hkpCompressedMeshShape::Chunk* chunk = &shape.m_chunks[int(section - 1)];
  // A referencing chunk shares its data with another chunk, so the welding info is read from the
  // chunk it refers to. The reference is followed once.
  if (chunk->m_reference != hkpCompressedMeshShape::NO_INDEX) chunk = &shape.m_chunks[chunk->m_reference];
  return chunk->m_weldingInfo[int(key & hkUint32(shape.m_indexMask))];
}

WeldingMatch CmsExactComparison::weldAndCompare(const nif::bhkCompressedMeshShapeData& data,
                                                const hkpMoppCode& code,
                                                hkpWeldingUtility::WeldingType type) {
  // Both shapes are decoded from the same block, so every key from ours names the same triangle in
  // sample. Only ours is welded, and sample keeps the file's welding info.
  const KitRef<hkpCompressedMeshShape> sample = CmsSampleReader::toShape(data);
  const KitRef<hkpCompressedMeshShape> ours = CmsSampleReader::toShape(data);
  {
    // The tree lives only for the welding call. Its scope closes before the keys are walked.
    const KitRef<hkpMoppBvTreeShape> tree(new hkpMoppBvTreeShape(ours.get(), &code));
    hkpMeshWeldingUtility::weldMeshEdges(*ours, *tree, type, true, false);
  }

  WeldingMatch m;
  for (hkpShapeKey key = ours->getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = ours->getNextKey(key)) {
    ++m.triangles;
    const hkUint16 a = weldingInfoOf(*ours, key);
    const hkUint16 b = weldingInfoOf(*sample, key);
    if (a != b) m.differences.push_back(WeldingDifference{key, a, b});
  }
  return m;
}

hkAabb CmsExactComparison::boundsFromChunks(const hkpCompressedMeshShape& shape) {
  hkAabb box;
  // Starts from an empty box, so a shape with no chunks returns the empty box. Big triangles never
  // enter the union.
  box.setEmpty();
  for (const hkpCompressedMeshShape::Chunk& chunk : shape.m_chunks) {
    hkAabb c;
    shape.computeChunkAabb(chunk, c);
    box.m_min.setMin(box.m_min, c.m_min);
    box.m_max.setMax(box.m_max, c.m_max);
  }
  return box;
}

bool CmsExactComparison::boundsFromChunksEqual(const hkpCompressedMeshShape& shape) {
  const hkAabb box = boundsFromChunks(shape);
  for (int axis = 0; axis < 3; ++axis) {
    if (!sameBits(box.m_min(axis), shape.m_bounds.m_min(axis)) ||
        !sameBits(box.m_max(axis), shape.m_bounds.m_max(axis)))
      return false;
  }
  return true;
}

ExactnessVerdict CmsExactComparison::judge(const hkpCompressedMeshShape& shape,
                                           const nif::bhkCompressedMeshShapeData& data,
                                           const hkpMoppCode& sample, const hkpMoppCode* system) {
  ExactnessVerdict v;
  v.boundsEqual = boundsFromChunksEqual(shape);
  v.sampleChunked = sample.m_buildType != hkpMoppCode::BUILT_WITHOUT_CHUNK_SUBDIVISION;
  v.codeBuilt = system != nullptr;
  if (system) {
    v.mopp = compareMopp(*system, sample);
    // Welds with the default welding type (two-sided).
    v.welding = weldAndCompare(data, *system);
  }
  return v;
}

std::vector<std::string> ExactnessVerdict::differences() const {
  std::vector<std::string> out;
  if (!boundsEqual) out.push_back("stored bounds against the chunk boxes");
  // Without a built code, the MOPP and welding fields are still their defaults, so only the bounds
  // check is reported.
  if (!codeBuilt) {
    out.push_back("no MOPP code could be built over the chunks");
    return out;
  }
  if (!sampleChunked)
    out.push_back("the file's MOPP code was built without chunk subdivision (build type 1)");
  if (!mopp.originEqual) out.push_back("MOPP origin");
  if (!mopp.scaleEqual) out.push_back("MOPP scale");
  // When the sizes differ, the byte check is not reported as well. When they match, a difference
  // only in the last byte is tolerated.
  if (mopp.ourSize != mopp.sampleSize) {
    out.push_back("MOPP code size (ours " + std::to_string(mopp.ourSize) + ", file " +
                  std::to_string(mopp.sampleSize) + ")");
  } else if (!mopp.bytesEqualButLast) {
    out.push_back("MOPP code bytes from byte " + std::to_string(mopp.firstDifference));
  }
  if (!welding.equal()) {
    out.push_back("welding through our code (" + std::to_string(welding.differences.size()) + " of " +
                  std::to_string(welding.triangles) + " triangles)");
  }
  return out;
}
