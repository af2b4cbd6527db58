// Compares what our MOPP compiler and welding make of a sample's compressed mesh with what the
// sample holds. Test tooling.
#pragma once

#include <string>
#include <vector>

#include "kit/KitRef.h"
#include "kit/hkAabb.h"
#include "kit/hkVector4.h"
#include "kit/hkpShape.h"
#include "kit/hkpWeldingUtility.h"

class hkpCompressedMeshShape;
class hkpMoppCode;
class hkpShapeContainer;
namespace nif {
class bhkCompressedMeshShapeData;
}

struct MoppMatch {
  bool originEqual = false;
  bool scaleEqual = false;
  bool bytesEqual = false;
  int firstDifference = -1;  // first byte that differs (or the shorter size), -1 when the bytes are equal
  // Equal sizes and every byte equal but perhaps the last (the game files' writer overwrote it).
  bool bytesEqualButLast = false;
  // The trees the codes describe, whatever their layout: equal listings, or the first line that
  // differs (0-based).
  bool treeEqual = false;
  int firstTreeDifference = -1;
  int ourSize = 0;
  int sampleSize = 0;
  hkVector4 ourOffset;
  hkVector4 sampleOffset;

  bool equal() const { return originEqual && scaleEqual && bytesEqual; }
};

struct WeldingDifference {
  hkpShapeKey key;
  hkUint16 ours;
  hkUint16 sample;
};

struct WeldingMatch {
  int triangles = 0;
  std::vector<WeldingDifference> differences;

  bool equal() const { return differences.empty(); }
};

// What makes a file's compressed-mesh collision identical to ours: its stored bounds are the union
// of its chunk boxes as decoded; a MOPP build over its chunks with the conversion's settings has
// the file's origin, scale, size and every code byte but the last; and welding through that code
// gives every triangle the file's welding info.
struct ExactnessVerdict {
  bool boundsEqual = false;
  bool sampleChunked = false;  // the file's build type is not 1 (built without chunk subdivision)
  bool codeBuilt = false;
  MoppMatch mopp;
  WeldingMatch welding;

  // What differs, one text each; empty when the file is identical.
  std::vector<std::string> differences() const;
  bool identical() const { return differences().empty(); }
};

class CmsExactComparison {
 public:
  // The conversion's build: default settings with chunk subdivision.
  static KitRef<hkpMoppCode> buildSystemCode(const hkpShapeContainer& container);
  // A build over the container's triangles with another convex radius and chunk subdivision
  // chosen, for looking at samples made with other settings.
  static KitRef<hkpMoppCode> buildCode(const hkpShapeContainer& container, float radius,
                                       bool chunkSubdivision, bool primitiveSplitting = true);

  // Origin, scale and bytes compared exactly (bit patterns for the floats).
  static MoppMatch compareMopp(const hkpMoppCode& ours, const hkpMoppCode& sample);

  // Reads the block into a fresh shape, welds it (two-sided by default, as the conversion does) with
  // open edges welded through a tree over the given code, and compares the welding info of every
  // key with the block's.
  static WeldingMatch weldAndCompare(
      const nif::bhkCompressedMeshShapeData& data, const hkpMoppCode& code,
      hkpWeldingUtility::WeldingType type = hkpWeldingUtility::WELDING_TYPE_TWO_SIDED);

  // The stored welding info of a big-triangle or chunk key.
  static hkUint16 weldingInfoOf(const hkpCompressedMeshShape& shape, hkpShapeKey key);

  // The union of the shape's chunk boxes, and whether the stored bounds are exactly that.
  static hkAabb boundsFromChunks(const hkpCompressedMeshShape& shape);
  static bool boundsFromChunksEqual(const hkpCompressedMeshShape& shape);

  // The verdict on a file's shape (read from `data`) and code; `system` is our build over the
  // shape (buildSystemCode), null when none could be built.
  static ExactnessVerdict judge(const hkpCompressedMeshShape& shape,
                                const nif::bhkCompressedMeshShapeData& data, const hkpMoppCode& sample,
                                const hkpMoppCode* system);
};
