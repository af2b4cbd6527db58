// cmsexact [--dis DIR] FILE...: rebuilds the MOPP code and the welding of each file's compressed
// mesh and compares them with the file's own. With --dis the sample's and our codes are written to
// DIR as disassembly listings.
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "CmsExactComparison.h"
#include "CmsSampleReader.h"
#include "MoppDisassembler.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/hkpMoppCode.h"

namespace {

std::string baseName(const std::string& path) {
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

void printMopp(const char* label, const MoppMatch& m) {
  std::printf("  %-28s origin %s scale %s bytes %s (ours %d, sample %d", label, m.originEqual ? "=" : "DIFF",
              m.scaleEqual ? "=" : "DIFF", m.bytesEqual ? "=" : "DIFF", m.ourSize, m.sampleSize);
  if (m.firstDifference >= 0) std::printf(", first difference at %d", m.firstDifference);
  std::printf(")\n");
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
  std::ofstream out(path);
  out << MoppDisassembler::disassemble(code);
}

}  // namespace

int main(int argc, char** argv) {
  std::string dis;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--dis" && i + 1 < argc) {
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
    hkpMoppCode* theirs = CmsSampleReader::toMoppCode(*sample.tree);
    std::printf("%s: %d triangles, %d chunks, %d big triangles, build type %d\n", baseName(path).c_str(),
                shape->getNumChildShapes(), shape->m_chunks.getSize(), shape->m_bigTriangles.getSize(),
                int(theirs->m_buildType));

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
    if (system) printWelding("welding, our code", CmsExactComparison::weldAndCompare(*sample.data, *system));
    printWelding("welding, sample code", CmsExactComparison::weldAndCompare(*sample.data, *theirs));

    if (!dis.empty()) {
      const std::string stem = dis + "/" + baseName(path);
      writeListing(stem + ".sample.txt", *theirs);
      if (system) writeListing(stem + ".system.txt", *system);
      if (alike) writeListing(stem + ".alike.txt", *alike);
    }
    if (system) system->removeReference();
    if (alike) alike->removeReference();
    theirs->removeReference();
    shape->removeReference();
  }
  return failures ? 1 : 0;
}
