#include "collide/compressed_mesh/TJunctionFinder.h"

// STAND-IN: the MOPP build front end is not in this library yet. Until it is, no tree is built
// and the finder reports no T-junctions; tests hand the finder a tree builder of their own.
hkpBvTreeShape* buildTJunctionMoppTree(const hkpSimpleMeshShape&) {
  return nullptr;
}
