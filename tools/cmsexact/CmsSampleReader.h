// Turns the compressed-mesh collision chain of a NIF file back into the objects the conversion
// builds (the inverse of the field copy into bhkCompressedMeshShapeData and bhkMoppBvTreeShape).
// Test tooling, not part of the product.
#pragma once

#include <string>
#include <vector>

#include "kit/KitRef.h"
#include "nif/Nif.h"

class hkpCompressedMeshShape;
class hkpMoppCode;

// A tree shape block and the compressed mesh data block under it.
struct CmsChain {
  nif::Ref<nif::bhkMoppBvTreeShape> tree;
  nif::Ref<nif::bhkCompressedMeshShapeData> data;
};

// One file's chain.
struct CmsSample {
  nif::NifFile file;
  nif::Ref<nif::bhkMoppBvTreeShape> tree;
  nif::Ref<nif::bhkCompressedMeshShapeData> data;
};

class CmsSampleReader {
 public:
  // Every bhkMoppBvTreeShape over a bhkCompressedMeshShape with data, in file order.
  static std::vector<CmsChain> chains(const nif::NifFile& file);

  // Reads a file and finds its chain: the one under the scene root's collision object, else the
  // file's only one. False with a message when the file cannot be read, has no chain, or has
  // several and none on the root.
  static bool read(const std::string& path, CmsSample& out, std::string& error);

  // "block 4 bhkMoppBvTreeShape"
  static std::string blockName(const nif::NiObject& block);

  // A new shape with the block's bit widths, error, bounds,
  // big vertices, big triangles, transforms and chunks, one material per chunk. The file does not
  // keep a transform's scale nor a big triangle's transform: scales are (1, 1, 1, 0) as the
  // builder's identity placement gives them, and big triangles get no transform. radius is the
  // shape's own radius field, which decoded triangles do not read.
  static KitRef<hkpCompressedMeshShape> toShape(const nif::bhkCompressedMeshShapeData& data,
                                                float radius = 0.05f);

  // A new code with the block's origin, scale, build type and code bytes. The block keeps the build
  // type in the byte before the code, not inside "MOPP Data Size".
  static KitRef<hkpMoppCode> toMoppCode(const nif::bhkMoppBvTreeShape& tree);
};
