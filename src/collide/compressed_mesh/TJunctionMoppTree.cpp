#include "collide/compressed_mesh/TJunctionFinder.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/KitRef.h"

hkpBvTreeShape* buildTJunctionMoppTree(const hkpSimpleMeshShape& mesh) {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  const KitRef<hkpMoppCode> code(buildMoppCode(mesh.getContainer(), settings));
  // No code (coordinates that are not finite): there is no tree to ask.
  if (!code) return nullptr;
  return new hkpMoppBvTreeShape(&mesh, code.get());
}
