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

// Rebuilds the compressed mesh from the decoded triangles (one geometry per transform, triangles
// in key order) and tells how far the chunks agree with the sample's.
void printRebuild(const hkpCompressedMeshShape& shape) {
  std::vector<hkGeometry> geometries(size_t(shape.m_transforms.getSize()));
  for (hkpShapeKey key = shape.getFirstKey(); key != HK_INVALID_SHAPE_KEY; key = shape.getNextKey(key)) {
    const hkUint32 section = key >> shape.m_bitsPerWIndex;
    if (section == 0) continue;
    const hkpCompressedMeshShape::Chunk& chunk = shape.m_chunks[int(section - 1)];
    if (chunk.m_transformIndex >= geometries.size()) continue;
    hkpShapeContainer::ShapeBuffer buffer;
    const auto* t = static_cast<const hkpTriangleShape*>(shape.getChildShape(key, buffer));
    hkGeometry& g = geometries[chunk.m_transformIndex];
    // Undo the winding swap so that the input triangle keeps its own order; equal corners share
    // one vertex, as in a source mesh.
    const bool swapped = (key >> shape.m_bitsPerIndex) & 1;
    int corner[3];
    for (int v = 0; v < 3; ++v) {
      hkVector4 p = t->getVertex(swapped ? 2 - v : v);
      p.w = 0.0f;
      corner[v] = -1;
      for (int k = 0; k < g.m_vertices.getSize() && corner[v] < 0; ++k) {
        const hkVector4& q = g.m_vertices[k];
        if (q.x == p.x && q.y == p.y && q.z == p.z) corner[v] = k;
      }
      if (corner[v] < 0) {
        corner[v] = g.m_vertices.getSize();
        g.m_vertices.pushBack(p);
      }
    }
    g.m_triangles.expandOne().set(corner[0], corner[1], corner[2], int(chunk.m_materialInfo));
  }
  hkpCompressedMeshShapeBuilder builder;
  hkpCompressedMeshShape* mesh =
      builder.startCompressedMesh(shape.m_error, hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK, 17);
  for (const hkGeometry& g : geometries) {
    const int subpart = builder.openSubpart(mesh);
    builder.addSubpartGeometry(g, hkTransform::getIdentity(), mesh);
    builder.closeSubpart(mesh);
    builder.placeSubpartInstance(subpart, hkTransform::getIdentity(), mesh, nullptr);
  }
  int sameOffset = 0, sameVertices = 0, sameIndices = 0, sameStrips = 0;
  const int n = std::min(mesh->m_chunks.getSize(), shape.m_chunks.getSize());
  for (int i = 0; i < n; ++i) {
    const auto& a = mesh->m_chunks[i];
    const auto& b = shape.m_chunks[i];
    auto same = [](const hkArray<hkUint16>& x, const hkArray<hkUint16>& y) {
      return x.getSize() == y.getSize() && std::equal(x.begin(), x.end(), y.begin());
    };
    sameOffset +=
        a.m_offset.x == b.m_offset.x && a.m_offset.y == b.m_offset.y && a.m_offset.z == b.m_offset.z;
    sameVertices += same(a.m_vertices, b.m_vertices);
    sameIndices += same(a.m_indices, b.m_indices);
    sameStrips += same(a.m_stripLengths, b.m_stripLengths);
  }
  if (n > 0)
    std::printf("  chunk 0 offset ours %.9g %.9g %.9g, sample %.9g %.9g %.9g; vertices ours %d sample %d\n",
                mesh->m_chunks[0].m_offset.x, mesh->m_chunks[0].m_offset.y, mesh->m_chunks[0].m_offset.z,
                shape.m_chunks[0].m_offset.x, shape.m_chunks[0].m_offset.y, shape.m_chunks[0].m_offset.z,
                mesh->m_chunks[0].getNumVertices(), shape.m_chunks[0].getNumVertices());
  std::printf(
      "  rebuild: %d chunks (sample %d), %d big triangles (sample %d); of the first %d chunks %d offsets, "
      "%d vertex lists, %d index lists, %d strip lists equal\n",
      mesh->m_chunks.getSize(), shape.m_chunks.getSize(), mesh->m_bigTriangles.getSize(),
      shape.m_bigTriangles.getSize(), n, sameOffset, sameVertices, sameIndices, sameStrips);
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
