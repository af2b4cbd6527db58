// Compares what our MOPP compiler and welding make of a sample's compressed mesh with what the
// sample holds. Test tooling.
#pragma once

#include <vector>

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

class CmsExactComparison {
 public:
  // The conversion's build: default settings with chunk subdivision.
  static hkpMoppCode* buildSystemCode(const hkpShapeContainer& container);
  // A build over the container's triangles with another convex radius and chunk subdivision
  // chosen, for looking at samples made with other settings.
  static hkpMoppCode* buildCode(const hkpShapeContainer& container, float radius, bool chunkSubdivision,
                                bool primitiveSplitting = true);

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
};
