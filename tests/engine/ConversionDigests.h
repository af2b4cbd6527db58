// Digests of whole conversions, pinned so that every change to the collision code can show it
// writes the very same files: generated meshes converted from OBJ text, and the shared samples.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kit/hkGeometry.h"

namespace digest_test {

enum class MeshKind { GRID, SOUP, TJUNCTIONS };

const char* kindName(MeshKind kind);

// About `triangles` triangles: a bumpy height field, random triangles crossing each other (a few
// big), or a box whose faces meet at T-junctions along every edge.
hkGeometry generatedMesh(MeshKind kind, int triangles);

// FNV-1a over a file's bytes; 0 when it cannot be read.
uint64_t fileDigest(const std::string& path);

// Converts a generated mesh, written as OBJ text, into a fresh mesh NIF with a generated template
// in `folder`; the digest of the written mesh, or 0 when the conversion failed.
uint64_t convertGenerated(MeshKind kind, int triangles, const std::string& folder);

struct PinnedMesh {
  MeshKind kind;
  int triangles;
  uint64_t digest;
};

// The digests of the generated conversions at 10k, 100k and 1M triangles.
const std::vector<PinnedMesh>& pinnedMeshes();

}  // namespace digest_test
