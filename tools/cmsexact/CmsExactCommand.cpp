/*
 * Runs the cmsexact command line: it parses the arguments, reads each file, and finds each MOPP
 * tree over compressed-mesh data through CmsSampleReader. Each chain then goes through one of
 * three modes. The default mode, compare, rebuilds MOPP codes over the decoded shape and compares
 * origin, scale, bytes, tree listing and the welding they give with the file's, optionally writing
 * disassembly listings. --rebuild runs printRebuild and --keys runs printKeys. Results go to out
 * and errors to err, and run folds them into an exit status in which an unreadable file outranks a
 * difference.
 */
#include "CmsExactCommand.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <fstream>
#include <ostream>
#include <set>
#include <utility>

#include "ChunkRebuildComparison.h"
#include "CmsExactComparison.h"
#include "CmsSampleReader.h"
#include "MoppCodeValidator.h"
#include "MoppDisassembler.h"
#include "MoppTreeListing.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/hkpTriangleShape.h"
#include "nif/NifError.h"

namespace {

// Text longer than the 511 characters that fit the buffer is cut off, as vsnprintf truncates.
std::string format(const char* f, ...) {
  va_list args;
  va_start(args, f);
  char buf[512];
  std::vsnprintf(buf, sizeof buf, f, args);
  va_end(args);
  return buf;
}

std::string baseName(const std::string& path) {
  // Both slash kinds count as separators; a path without either is returned whole.
  const size_t slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Shape keys as given after --keys (decimal, or hex with 0x); false for anything else.
bool parseKeys(const std::string& list, std::vector<hkpShapeKey>& out) {
  size_t start = 0;
  // The loop runs while start <= size, so the item after a trailing comma is read, and that empty
  // item fails; an empty list fails the same way.
  while (start <= list.size()) {
    size_t comma = list.find(',', start);
    if (comma == std::string::npos) comma = list.size();
    const std::string item = list.substr(start, comma - start);
    char* end = nullptr;
    // Base 0 also reads a leading 0 as octal. The checks reject an empty item, a leading minus
    // sign, trailing characters and values beyond 32 bits.
    const unsigned long long v = std::strtoull(item.c_str(), &end, 0);
    if (item.empty() || item[0] == '-' || *end != '\0' || v > 0xFFFFFFFFull) return false;
    out.push_back(hkpShapeKey(v));
    start = comma + 1;
  }
  return !out.empty();
}

void printVerdict(std::ostream& out, const std::vector<std::string>& differences) {
  if (differences.empty()) {
    out << "  identical\n";
  } else {
    out << "  differs:";
    // Differences are joined after the label, e.g. "  differs: chunk count (ours 3, file 4); chunk
    // 0 offset".
    for (size_t i = 0; i < differences.size(); ++i) out << (i ? "; " : " ") << differences[i];
    out << "\n";
  }
}

void printMopp(std::ostream& out, const char* label, const MoppMatch& m) {
  // Three states: every byte equal, all but the last equal, or a difference before that.
  const char* bytes = m.bytesEqual ? "=" : m.bytesEqualButLast ? "= but the last" : "DIFF";
  out << format("  %-28s origin %s scale %s bytes %s (ours %d, sample %d", label,
                m.originEqual ? "=" : "DIFF", m.scaleEqual ? "=" : "DIFF", bytes, m.ourSize, m.sampleSize);
  // A negative first difference means none, so it is left out.
  if (m.firstDifference >= 0) out << format(", first difference at %d", m.firstDifference);
  out << format("), tree %s", m.treeEqual ? "=" : "DIFF");
  if (m.firstTreeDifference >= 0) out << format(" from line %d", m.firstTreeDifference);
  out << "\n";
  // Origin and scale are printed with all four offset components whenever either differs, to nine
  // significant digits so distinct floats print differently.
  if (!m.originEqual || !m.scaleEqual) {
    out << format("      ours   %.9g %.9g %.9g %.9g\n      sample %.9g %.9g %.9g %.9g\n", m.ourOffset.x,
                  m.ourOffset.y, m.ourOffset.z, m.ourOffset.w, m.sampleOffset.x, m.sampleOffset.y,
                  m.sampleOffset.z, m.sampleOffset.w);
  }
}

void printWelding(std::ostream& out, const char* label, const WeldingMatch& m) {
  out << format("  %-28s %d triangles, %zu differ\n", label, m.triangles, m.differences.size());
  int shown = 0;
  for (const WeldingDifference& d : m.differences) {
    // At most eight differences are listed; the line above gives the total.
    if (shown++ == 8) break;
    out << format("      key %08x ours %04x sample %04x\n", d.key, d.ours, d.sample);
  }
}

void writeListing(const std::string& path, const hkpMoppCode& code) {
  // Two files per code: the disassembly in STEM.txt and the tree listing in STEM.tree. The streams
  // are temporaries, so each file is closed at the end of its statement.
  std::ofstream(path + ".txt") << MoppDisassembler::disassemble(code);
  std::ofstream(path + ".tree") << MoppTreeListing::list(code.m_data.begin(), code.getCodeSize());
}

// Each key's triangle and its extent along the axes (radius 0.05 included).
void printKeys(std::ostream& out, const hkpCompressedMeshShape& shape, const std::vector<hkpShapeKey>& keys) {
  for (const hkpShapeKey key : keys) {
    hkpShapeContainer::ShapeBuffer buffer;
    // getChildShape builds the triangle in buffer, and a null result is reported as a key the
    // shape does not have.
    const auto* t = static_cast<const hkpTriangleShape*>(shape.getChildShape(key, buffer));
    if (!t) {
      out << format("key %u (%#x): not a key of this shape\n", key, key);
      continue;
    }
    out << format("key %u (%#x):", key, key);
    for (int v = 0; v < 3; ++v) {
      const hkVector4& p = t->getVertex(v);
      // %a prints exact hexadecimal floats, so coordinates can be compared bit for bit.
      out << format(" (%a %a %a)", p.x, p.y, p.z);
    }
    for (int axis = 0; axis < 3; ++axis) {
      hkVector4 d(0, 0, 0, 0), n(0, 0, 0, 0);
      d(axis) = 1.0f;
      n(axis) = -1.0f;
      // The minimum along an axis is the negated maximum projection on the opposite direction.
      out << format(" [%a %a]", -t->getMaximumProjection(n), t->getMaximumProjection(d));
    }
    out << "\n";
  }
}

const char* same(bool equal) {
  return equal ? "=" : "DIFF";
}

// A triangle set's counts, and the first few of the sample's keys that differ.
std::string describeTriangles(const TriangleSetComparison& t) {
  std::string text = format("triangles %d/%d %s, welding %s, materials %s", t.ours, t.sample,
                            same(t.onlyOurs + t.onlySample == 0), same(t.weldingDifferences == 0),
                            same(t.materialDifferences == 0));
  // At most eight sample keys are listed, followed by "..." when there are more.
  for (size_t k = 0; k < t.sampleKeys.size() && k < 8; ++k)
    text += format(k ? " %#x" : " (file keys %#x", t.sampleKeys[k]);
  if (t.sampleKeys.size() > 8) text += " ...";
  if (!t.sampleKeys.empty()) text += ")";
  return text;
}

// Rebuilds the compressed mesh from the sample's chunks and welds it as a conversion does, then
// tells per chunk what the triangle order does not decide and, after it, where the stored order
// first differs and whether the sample's own strips keep the strip rules. True when the rebuild
// equals the sample.
bool printRebuild(std::ostream& out, const hkpCompressedMeshShape& shape) {
  const KitRef<hkpCompressedMeshShape> mesh = ChunkRebuildComparison::rebuild(shape);
  const RebuildComparison r = ChunkRebuildComparison::compare(*mesh, shape);
  out << format("  rebuild: %d chunks (sample %d); big %s, taken over from the sample\n", r.ourChunks,
                r.sampleChunks, describeTriangles(r.bigTriangles).c_str());
  for (size_t i = 0; i < r.chunks.size(); ++i) {
    const ChunkComparison& c = r.chunks[i];
    out << format("  chunk %zu: offset %s, vertices %d/%d %s, %s", i, same(c.offsetEqual), c.ourVertices,
                  c.sampleVertices, same(c.verticesEqual), describeTriangles(c.triangles).c_str());
    out << format(
        "; in stored order: vertices first diff %d, strips %d/%d first diff %d, indices first diff %d",
        c.firstVertexDifference, c.ourStrips, c.sampleStrips, c.firstStripDifference, c.firstIndexDifference);
    // Strip rules are checked on both meshes for each chunk index they share, so a rebuild that
    // breaks a rule the sample keeps shows up beside it.
    const std::string rules = ChunkRebuildComparison::checkStripRules(shape, int(i));
    const std::string ourRules = ChunkRebuildComparison::checkStripRules(*mesh, int(i));
    out << "; sample rules " << (rules.empty() ? "ok" : rules) << "; our rules "
        << (ourRules.empty() ? "ok" : ourRules) << "\n";
  }
  printVerdict(out, r.differences());
  // equal recomputes the differences that printVerdict just printed.
  return r.equal();
}

// The comparison of one chain; true when it is identical.
bool compare(std::ostream& out, const CmsChain& chain, const hkpCompressedMeshShape& shape,
             const std::string& dis, const std::string& stem) {
  const KitRef<hkpMoppCode> theirs = CmsSampleReader::toMoppCode(*chain.tree);
  const KitRef<hkpMoppCode> system = CmsExactComparison::buildSystemCode(shape);
  // judge gets the system code as a pointer, which is null when that code could not be built.
  const ExactnessVerdict verdict = CmsExactComparison::judge(shape, *chain.data, *theirs, system.get());
  out << format("  %d triangles, %d chunks, %d big triangles, build type %d\n", shape.getNumChildShapes(),
                shape.m_chunks.getSize(), shape.m_bigTriangles.getSize(), int(theirs->m_buildType));
  out << "  bounds from chunks " << (verdict.boundsEqual ? "=" : "DIFF");
  if (!verdict.boundsEqual) {
    const hkAabb box = CmsExactComparison::boundsFromChunks(shape);
    const hkAabb& file = shape.m_bounds;
    out << format(
        "\n      ours   %.9g %.9g %.9g / %.9g %.9g %.9g\n      sample %.9g %.9g %.9g / %.9g %.9g %.9g",
        box.m_min.x, box.m_min.y, box.m_min.z, box.m_max.x, box.m_max.y, box.m_max.z, file.m_min.x,
        file.m_min.y, file.m_min.z, file.m_max.x, file.m_max.y, file.m_max.z);
  }
  out << "\n";

  // The sample's convex radius: the one whose code origin lies nearer the sample's.
  KitRef<hkpMoppCode> alike;
  float alikeRadius = 0.0f;
  // A radius whose code fails to build is skipped. On an equal distance the first, 0.05, is kept,
  // since the test is strict.
  for (float radius : {0.05f, 0.005f}) {
    KitRef<hkpMoppCode> code = CmsExactComparison::buildCode(shape, radius, theirs->m_buildType == 0);
    if (!code) continue;
    // Only the x component of the origin decides.
    const float d = std::fabs(code->m_info.m_offset.x - theirs->m_info.m_offset.x);
    if (!alike || d < std::fabs(alike->m_info.m_offset.x - theirs->m_info.m_offset.x)) {
      alike = std::move(code);
      alikeRadius = radius;
    }
  }
  if (alike) out << format("  sample's radius looks like %g\n", alikeRadius);
  // The system comparison is printed only when that code was built.
  if (system) printMopp(out, "MOPP, system settings", verdict.mopp);
  if (alike) printMopp(out, "MOPP, sample radius/layout", CmsExactComparison::compareMopp(*alike, *theirs));
  if (alike) {
    // Same radius and layout flag, with the final argument false, printed as no splitting.
    const KitRef<hkpMoppCode> unsplit =
        CmsExactComparison::buildCode(shape, alikeRadius, theirs->m_buildType == 0, false);
    if (unsplit)
      printMopp(out, "MOPP, alike, no splitting", CmsExactComparison::compareMopp(*unsplit, *theirs));
    const MoppValidationReport a = MoppCodeValidator::validate(alike->m_data.begin(), alike->getCodeSize());
    out << format("  alike code: %zu terminals\n", a.keys.size());
  }
  if (system) printWelding(out, "welding, our code", verdict.welding);
  printWelding(out, "welding, sample code", CmsExactComparison::weldAndCompare(*chain.data, *theirs));
  printWelding(out, "welding, sample code, 1-sided",
               CmsExactComparison::weldAndCompare(*chain.data, *theirs,
                                                  hkpWeldingUtility::WELDING_TYPE_ANTICLOCKWISE));
  if (alike)
    printWelding(out, "welding, alike code", CmsExactComparison::weldAndCompare(*chain.data, *alike));

  {
    // The keys the sample's code reports against the keys of the decoded shape.
    const MoppValidationReport report =
        MoppCodeValidator::validate(theirs->m_data.begin(), theirs->getCodeSize());
    // As a set, repeated terminals collapse, so the terminal and key counts can differ.
    std::set<hkpShapeKey> codeKeys(report.keys.begin(), report.keys.end());
    std::set<hkpShapeKey> shapeKeys;
    for (hkpShapeKey k = shape.getFirstKey(); k != HK_INVALID_SHAPE_KEY; k = shape.getNextKey(k))
      shapeKeys.insert(k);
    out << format("  sample code: %s, %zu terminals, %zu keys, key sets %s\n",
                  report.ok() ? "sound" : "FAULTY", report.keys.size(), codeKeys.size(),
                  codeKeys == shapeKeys ? "equal" : "DIFFER");
  }
  // Listings are written only with --dis; stem already starts with that directory.
  if (!dis.empty()) {
    writeListing(stem + ".sample", *theirs);
    if (system) writeListing(stem + ".system", *system);
    if (alike) writeListing(stem + ".alike", *alike);
  }
  const std::vector<std::string> differences = verdict.differences();
  printVerdict(out, differences);
  return differences.empty();
}

}  // namespace

const char* const CmsExactCommand::kUsage =
    "usage: cmsexact [--dis DIR] FILE...\n"
    "       cmsexact --rebuild FILE...\n"
    "       cmsexact --keys KEY,... FILE...\n"
    "  Takes each bhkMoppBvTreeShape over a bhkCompressedMeshShape with data in turn, named by its block.\n"
    "  By default rebuilds the MOPP code over the file's chunks and the welding through it, and compares\n"
    "  them with the file's own. A file is identical when its stored bounds are the union of its chunk\n"
    "  boxes, our code (the conversion's settings) has the file's origin, scale, size and every code\n"
    "  byte but the last (which the game files' writer overwrote), and welding through our code gives\n"
    "  the file's welding info for every triangle. --dis writes the file's and our codes to DIR as\n"
    "  listings.\n"
    "  --rebuild rebuilds the chunks from the file's own triangles and welds them as a conversion does\n"
    "  (big triangles are taken over from the file), then compares chunk by chunk what the order of\n"
    "  the triangles does not decide: offset, vertices, and the triangles with their welding and\n"
    "  materials as sets. The order decides the strips: where they first differ is shown, not judged.\n"
    "  --keys prints each key's triangle and extents (keys decimal, or hex with 0x).\n"
    "  --help prints this text.\n"
    "exit status: 0 every compressed mesh is identical (--keys: listed; --help); 1 one differs;\n"
    "  2 bad arguments, or a file cannot be read or holds no compressed mesh.\n";

int CmsExactCommand::run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  // --help anywhere wins before any other argument is checked, even a bad one.
  if (std::find(args.begin(), args.end(), "--help") != args.end()) {
    out << kUsage;
    return 0;
  }
  std::string dis;
  std::vector<hkpShapeKey> keys;
  bool rebuild = false;
  bool listKeys = false;
  std::vector<std::string> files;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (a == "--rebuild") {
      rebuild = true;
    } else if (a == "--keys" && i + 1 < args.size() && !listKeys) {
      listKeys = true;
      if (!parseKeys(args[++i], keys)) {
        err << "cmsexact: not a list of shape keys: " << args[i] << "\n" << kUsage;
        return 2;
      }
    } else if (a == "--dis" && i + 1 < args.size() && dis.empty()) {
      dis = args[++i];
    } else if (a.rfind("--", 0) == 0) {
      err << kUsage;
      return 2;
    } else {
      files.push_back(a);
    }
  }
  // At least one file is needed, and at most one of the three modes.
  if (files.empty() || int(rebuild) + int(listKeys) + int(!dis.empty()) > 1) {
    err << kUsage;
    return 2;
  }
  bool unreadable = false;
  bool differs = false;
  // A file that cannot be read, or holds no chain, sets unreadable, and the loop goes on with the
  // next file.
  for (const std::string& path : files) {
    nif::NifFile file;
    try {
      file = nif::ReadNifFile(path);
    } catch (const nif::NifError& e) {
      // The reader's messages name the file.
      err << "cmsexact: " << e.what() << "\n";
      unreadable = true;
      continue;
    } catch (const std::exception& e) {
      // Other exceptions do not carry the path, so it is added here.
      err << "cmsexact: " << path << ": " << e.what() << "\n";
      unreadable = true;
      continue;
    }
    const std::vector<CmsChain> chains = CmsSampleReader::chains(file);
    if (chains.empty()) {
      err << "cmsexact: " << path << ": no bhkMoppBvTreeShape over a bhkCompressedMeshShape with data\n";
      unreadable = true;
      continue;
    }
    for (const CmsChain& chain : chains) {
      out << baseName(path) << ", " << CmsSampleReader::blockName(*chain.tree) << " (data "
          << CmsSampleReader::blockName(*chain.data) << "):\n";
      const KitRef<hkpCompressedMeshShape> shape = CmsSampleReader::toShape(*chain.data);
      if (listKeys) {
        printKeys(out, *shape, keys);
      } else if (rebuild) {
        // The print call comes before ||, so each chain is printed even after an earlier one
        // differed.
        differs = !printRebuild(out, *shape) || differs;
      } else {
        std::string stem = dis + "/" + baseName(path);
        // With several chains in one file, the tree's block index keeps their listing names apart.
        if (chains.size() > 1) stem += ".block" + std::to_string(chain.tree->GetBlockIndex());
        differs = !compare(out, chain, *shape, dis, stem) || differs;
      }
    }
  }
  // Status 2 outranks 1: one unreadable file fails the run with 2 even when others differ. With
  // --keys, differs is never set.
  return unreadable ? 2 : differs ? 1 : 0;
}
