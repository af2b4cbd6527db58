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

// OBJ text of separate parts, each face block right after its own vertex lines: texture and
// normal lines, corners written v, v/vt/vn and v//vn, catalogue, unknown and no material names, a
// vertex no face uses, and two triangles too large for a chunk.
std::string separatePartsObj();

// Converts OBJ text as convertGenerated does; the digest of the written mesh, or 0.
uint64_t convertObjText(const std::string& text, const std::string& folder);

// The digest of separatePartsObj(), converted with the materials stone and wood known.
constexpr uint64_t SEPARATE_PARTS_DIGEST = 0x192584f371530bc6ull;

// The digests of the generated conversions at 10k, 100k and 1M triangles.
const std::vector<PinnedMesh>& pinnedMeshes();

}  // namespace digest_test
