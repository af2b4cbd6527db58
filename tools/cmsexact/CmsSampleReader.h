// Turns the compressed-mesh collision chain of a NIF file back into the objects the conversion
// builds (the inverse of the field copy into bhkCompressedMeshShapeData and bhkMoppBvTreeShape).
// Test tooling, not part of the product.
#pragma once

#include <string>

#include "nif/Nif.h"

class hkpCompressedMeshShape;
class hkpMoppCode;

// One file's chain: the tree shape block and the compressed mesh data block under it.
struct CmsSample {
  nif::NifFile file;
  nif::Ref<nif::bhkMoppBvTreeShape> tree;
  nif::Ref<nif::bhkCompressedMeshShapeData> data;
};

class CmsSampleReader {
 public:
  // Reads a file and finds its first bhkMoppBvTreeShape over a bhkCompressedMeshShape with data.
  // False with a message when the file has no such chain or cannot be read.
  static bool read(const std::string& path, CmsSample& out, std::string& error);

  // A new shape (one reference, owned by the caller) with the block's bit widths, error, bounds,
  // big vertices, big triangles, transforms and chunks, one material per chunk. The file does not
  // keep a transform's scale nor a big triangle's transform: scales are (1, 1, 1, 0) as the
  // builder's identity placement gives them, and big triangles get no transform. radius is the
  // shape's own radius field, which decoded triangles do not read.
  static hkpCompressedMeshShape* toShape(const nif::bhkCompressedMeshShapeData& data, float radius = 0.05f);

  // A new code (one reference) with the block's origin, scale, build type and code bytes. The
  // block keeps the build type in the byte before the code, not inside "MOPP Data Size".
  static hkpMoppCode* toMoppCode(const nif::bhkMoppBvTreeShape& tree);
};
