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

bool sameBits(float a, float b) {
  return std::memcmp(&a, &b, sizeof(float)) == 0;
}

}  // namespace

hkpMoppCode* CmsExactComparison::buildSystemCode(const hkpShapeContainer& container) {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  return buildMoppCode(&container, settings);
}

hkpMoppCode* CmsExactComparison::buildCode(const hkpShapeContainer& container, float radius,
                                           bool chunkSubdivision, bool primitiveSplitting) {
  RadiusOverrideContainer view(container, radius);
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = chunkSubdivision;
  settings.m_primitiveSplitting = primitiveSplitting;
  return buildMoppCode(&view, settings);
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
  const int common = m.ourSize < m.sampleSize ? m.ourSize : m.sampleSize;
  for (int i = 0; i < common && m.firstDifference < 0; ++i) {
    if (ours.m_data[i] != sample.m_data[i]) m.firstDifference = i;
  }
  if (m.firstDifference < 0 && m.ourSize != m.sampleSize) m.firstDifference = common;
  m.bytesEqual = m.firstDifference < 0;

  const std::string a = MoppTreeListing::list(ours.m_data.begin(), m.ourSize);
  const std::string b = MoppTreeListing::list(sample.m_data.begin(), m.sampleSize);
  m.treeEqual = a == b;
  if (!m.treeEqual) {
    int lineNo = 0;
    size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) {
      if (a[i] == '\n') ++lineNo;
      ++i;
    }
    m.firstTreeDifference = lineNo;
  }
  return m;
}

hkUint16 CmsExactComparison::weldingInfoOf(const hkpCompressedMeshShape& shape, hkpShapeKey key) {
  const hkUint32 section = key >> shape.m_bitsPerWIndex;
  if (section == 0) return shape.m_bigTriangles[int(key & hkUint32(shape.m_wIndexMask))].m_weldingInfo;
  const hkpCompressedMeshShape::Chunk* chunk = &shape.m_chunks[int(section - 1)];
  if (chunk->m_reference != hkpCompressedMeshShape::NO_INDEX) chunk = &shape.m_chunks[chunk->m_reference];
  return chunk->m_weldingInfo[int(key & hkUint32(shape.m_indexMask))];
}

WeldingMatch CmsExactComparison::weldAndCompare(const nif::bhkCompressedMeshShapeData& data,
                                                const hkpMoppCode& code,
                                                hkpWeldingUtility::WeldingType type) {
  hkpCompressedMeshShape* sample = CmsSampleReader::toShape(data);
  hkpCompressedMeshShape* ours = CmsSampleReader::toShape(data);
  auto* tree = new hkpMoppBvTreeShape(ours, &code);
  hkpMeshWeldingUtility::weldMeshEdges(*ours, *tree, type, true, false);
  tree->removeReference();

  WeldingMatch m;
  for (hkpShapeKey key = ours->getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = ours->getNextKey(key)) {
    ++m.triangles;
    const hkUint16 a = weldingInfoOf(*ours, key);
    const hkUint16 b = weldingInfoOf(*sample, key);
    if (a != b) m.differences.push_back(WeldingDifference{key, a, b});
  }
  ours->removeReference();
  sample->removeReference();
  return m;
}
