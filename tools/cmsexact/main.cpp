// cmsexact [--dis DIR | --keys K,... | --rebuild] FILE...: rebuilds the MOPP code and the welding of each
// file's compressed mesh and compares them with the file's own. With --dis the sample's and our codes are
// written to DIR as disassembly listings.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <set>
#include <string>
#include <vector>

#include "ChunkRebuildComparison.h"
#include "CmsExactComparison.h"
#include "CmsSampleReader.h"
#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"
#include "MoppTreeListing.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkpTriangleShape.h"

namespace {

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void printMopp(const char* label, const MoppMatch& m) {
  std::printf("  %-28s origin %s scale %s bytes %s (ours %d, sample %d", label, m.originEqual ? "=" : "DIFF",
              m.scaleEqual ? "=" : "DIFF", m.bytesEqual ? "=" : "DIFF", m.ourSize, m.sampleSize);
  if (m.firstDifference >= 0) std::printf(", first difference at %d", m.firstDifference);
  std::printf("), tree %s", m.treeEqual ? "=" : "DIFF");
  if (m.firstTreeDifference >= 0) std::printf(" from line %d", m.firstTreeDifference);
  std::printf("\n");
  if (!m.originEqual || !m.scaleEqual) {
    std::printf("      ours   %.9g %.9g %.9g %.9g\n      sample %.9g %.9g %.9g %.9g\n", m.ourOffset.x,
                m.ourOffset.y, m.ourOffset.z, m.ourOffset.w, m.sampleOffset.x, m.sampleOffset.y,
                m.sampleOffset.z, m.sampleOffset.w);
  }
}

void printWelding(const char* label, const WeldingMatch& m) {
  std::printf("  %-28s %d triangles, %zu differ\n", label, m.triangles, m.differences.size());
  int shown = 0;
  for (const WeldingDifference& d : m.differences) {
    if (shown++ == 8) break;
    std::printf("      key %08x ours %04x sample %04x\n", d.key, d.ours, d.sample);
  }
}

void writeListing(const std::string& path, const hkpMoppCode& code) {
  std::ofstream(path + ".txt") << MoppDisassembler::disassemble(code);
  std::ofstream(path + ".tree") << MoppTreeListing::list(code.m_data.begin(), code.getCodeSize());
}

// Each key's triangle and its extent along the axes (radius 0.05 included).
void printKeys(const hkpCompressedMeshShape& shape, const std::string& list) {
  size_t start = 0;
  while (start < list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const hkpShapeKey key = hkpShapeKey(std::stoul(list.substr(start, comma - start), nullptr, 0));
    start = comma + 1;
    hkpShapeContainer::ShapeBuffer buffer;
    const auto* t = static_cast<const hkpTriangleShape*>(shape.getChildShape(key, buffer));
    if (!t) continue;
    std::printf("key %u (%#x):", key, key);
    for (int v = 0; v < 3; ++v) {
      const hkVector4& p = t->getVertex(v);
      std::printf(" (%a %a %a)", p.x, p.y, p.z);
    }
    for (int axis = 0; axis < 3; ++axis) {
      hkVector4 d(0, 0, 0, 0), n(0, 0, 0, 0);
      d(axis) = 1.0f;
      n(axis) = -1.0f;
      std::printf(" [%a %a]", -t->getMaximumProjection(n), t->getMaximumProjection(d));
    }
    std::printf("\n");
  }
}

// Rebuilds the compressed mesh from the sample's chunks and tells where each chunk first differs,
// and whether the sample's own strips keep the strip rules.
void printRebuild(const hkpCompressedMeshShape& shape) {
  hkpCompressedMeshShape* mesh = ChunkRebuildComparison::rebuild(shape);
  const RebuildComparison r = ChunkRebuildComparison::compare(*mesh, shape);
  std::printf("  rebuild: %d chunks (sample %d), %d big triangles (sample %d)%s\n", r.ourChunks,
              r.sampleChunks, r.ourBigTriangles, r.sampleBigTriangles,
              r.bigTrianglesEqual ? ", big triangles equal" : "");
  for (size_t i = 0; i < r.chunks.size(); ++i) {
    const ChunkComparison& c = r.chunks[i];
    std::printf(
        "  chunk %zu: offset %s, vertices %d/%d first diff %d, strips %d/%d first diff %d, indices first "
        "diff %d",
        i, c.offsetEqual ? "=" : "DIFF", c.ourVertices, c.sampleVertices, c.firstVertexDifference,
        c.ourStrips, c.sampleStrips, c.firstStripDifference, c.firstIndexDifference);
    const std::string rules = ChunkRebuildComparison::checkStripRules(shape, int(i));
    const std::string ourRules = ChunkRebuildComparison::checkStripRules(*mesh, int(i));
    std::printf("; sample rules %s; our rules %s\n", rules.empty() ? "ok" : rules.c_str(),
                ourRules.empty() ? "ok" : ourRules.c_str());
  }
  mesh->removeReference();
}

}  // namespace

int main(int argc, char** argv) {
  std::string dis;
  std::string keys;
  bool rebuild = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rebuild") {
      rebuild = true;
    } else if (a == "--keys" && i + 1 < argc) {
      keys = argv[++i];
    } else if (a == "--dis" && i + 1 < argc) {
      dis = argv[++i];
    } else {
      files.push_back(a);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: cmsexact [--dis DIR] FILE...\n";
    return 2;
  }
  int failures = 0;
  for (const std::string& path : files) {
    CmsSample sample;
    std::string error;
    if (!CmsSampleReader::read(path, sample, error)) {
      std::cerr << error << "\n";
      ++failures;
      continue;
    }
    hkpCompressedMeshShape* shape = CmsSampleReader::toShape(*sample.data);
    if (rebuild) {
      std::printf("%s:\n", baseName(path).c_str());
      printRebuild(*shape);
      shape->removeReference();
      continue;
    }
    if (!keys.empty()) {
      printKeys(*shape, keys);
      shape->removeReference();
      continue;
    }
    hkpMoppCode* theirs = CmsSampleReader::toMoppCode(*sample.tree);
    std::printf("%s: %d triangles, %d chunks, %d big triangles, build type %d\n", baseName(path).c_str(),
                shape->getNumChildShapes(), shape->m_chunks.getSize(), shape->m_bigTriangles.getSize(),
                int(theirs->m_buildType));

    {
      // The stored bounds against the chunks' boxes as this decoder places them.
      hkAabb box;
      box.m_min.setAll(hkAabb::EMPTY_MIN);
      box.m_max.setAll(hkAabb::EMPTY_MAX);
      for (const auto& chunk : shape->m_chunks) {
        hkAabb c;
        shape->computeChunkAabb(chunk, c);
        box.m_min.setMin(box.m_min, c.m_min);
        box.m_max.setMax(box.m_max, c.m_max);
      }
      const bool same = box.m_min.x == shape->m_bounds.m_min.x && box.m_min.y == shape->m_bounds.m_min.y &&
                        box.m_min.z == shape->m_bounds.m_min.z && box.m_max.x == shape->m_bounds.m_max.x &&
                        box.m_max.y == shape->m_bounds.m_max.y && box.m_max.z == shape->m_bounds.m_max.z;
      std::printf("  bounds from chunks %s", same ? "=" : "DIFF");
      if (!same) {
        std::printf(" (ours %.9g %.9g %.9g / %.9g %.9g %.9g)", box.m_min.x, box.m_min.y, box.m_min.z,
                    box.m_max.x, box.m_max.y, box.m_max.z);
      }
      std::printf("\n");
    }
    hkpMoppCode* system = CmsExactComparison::buildSystemCode(*shape);
    // The sample's convex radius: the one whose code origin lies nearer the sample's.
    hkpMoppCode* alike = nullptr;
    float alikeRadius = 0.0f;
    for (float radius : {0.05f, 0.005f}) {
      hkpMoppCode* code = CmsExactComparison::buildCode(*shape, radius, theirs->m_buildType == 0);
      if (!code) continue;
      const float d = std::fabs(code->m_info.m_offset.x - theirs->m_info.m_offset.x);
      if (!alike || d < std::fabs(alike->m_info.m_offset.x - theirs->m_info.m_offset.x)) {
        if (alike) alike->removeReference();
        alike = code;
        alikeRadius = radius;
      } else {
        code->removeReference();
      }
    }
    if (alike) std::printf("  sample's radius looks like %g\n", alikeRadius);
    if (system) printMopp("MOPP, system settings", CmsExactComparison::compareMopp(*system, *theirs));
    if (alike) printMopp("MOPP, sample radius/layout", CmsExactComparison::compareMopp(*alike, *theirs));
    if (alike) {
      hkpMoppCode* unsplit =
          CmsExactComparison::buildCode(*shape, alikeRadius, theirs->m_buildType == 0, false);
      printMopp("MOPP, alike, no splitting", CmsExactComparison::compareMopp(*unsplit, *theirs));
      const MoppValidationReport a = MoppCodeValidator::validate(alike->m_data.begin(), alike->getCodeSize());
      std::printf("  alike code: %zu terminals\n", a.keys.size());
      unsplit->removeReference();
    }
    if (system) printWelding("welding, our code", CmsExactComparison::weldAndCompare(*sample.data, *system));
    printWelding("welding, sample code", CmsExactComparison::weldAndCompare(*sample.data, *theirs));
    printWelding("welding, sample code, 1-sided",
                 CmsExactComparison::weldAndCompare(*sample.data, *theirs,
                                                    hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE));
    if (alike) printWelding("welding, alike code", CmsExactComparison::weldAndCompare(*sample.data, *alike));

    {
      // The keys the sample's code reports against the keys of the decoded shape.
      const MoppValidationReport report =
          MoppCodeValidator::validate(theirs->m_data.begin(), theirs->getCodeSize());
      std::set<hkpShapeKey> codeKeys(report.keys.begin(), report.keys.end());
      std::set<hkpShapeKey> shapeKeys;
      for (hkpShapeKey k = shape->getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = shape->getNextKey(k))
        shapeKeys.insert(k);
      std::printf("  sample code: %s, %zu terminals, %zu keys, key sets %s\n",
                  report.ok() ? "sound" : "FAULTY", report.keys.size(), codeKeys.size(),
                  codeKeys == shapeKeys ? "equal" : "DIFFER");
    }
    if (!dis.empty()) {
      const std::string stem = dis + "/" + baseName(path);
      writeListing(stem + ".sample", *theirs);
      if (system) writeListing(stem + ".system", *system);
      if (alike) writeListing(stem + ".alike", *alike);
    }
    if (system) system->removeReference();
    if (alike) alike->removeReference();
    theirs->removeReference();
    shape->removeReference();
  }
  return failures ? 1 : 0;
}
