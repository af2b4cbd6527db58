// Copies built collision data into the NIF blocks of a template's collision chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/NifTypes.h"

class hkpCompressedMeshShape;
class hkpMoppCode;

namespace Vennatrope {

class CollisionBlockWriter {
 public:
  // Origin, scale, build type and code bytes. The bytes after "Scale" are one build-type byte and
  // then the code in its own order, so execution starts right after the build type.
  static void writeMoppCode(nif::bhkMoppBvTreeShape& block, const hkpMoppCode& code, uint8_t buildType);

  // Bounds, big vertices, big triangles, transforms, the material table and the chunks; every
  // list and its count end with the shape's length. Other fields keep their values.
  static void writeShapeData(nif::bhkCompressedMeshShapeData& data, const hkpCompressedMeshShape& shape,
                             const std::vector<nif::bhkCMSDMaterial>& materials);

  // Stores the shape's error, bit counts and masks where the block's differ from them; returns
  // the names and old values of the fields that changed ("" when the block already matched).
  static std::string writeQuantisation(nif::bhkCompressedMeshShapeData& data,
                                       const hkpCompressedMeshShape& shape);

  // The code bytes as the block stores them (without the build-type byte).
  static std::vector<uint8_t> readMoppCode(const nif::bhkMoppBvTreeShape& block, uint8_t* buildType);
};

}  // namespace Vennatrope
