#include "collide/compressed_mesh/TJunctionFinder.h"
#include "collide/mopp/buildMoppCode.h"
#include "collide/mopp/hkpMoppBvTreeShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "kit/KitRef.h"

KitRef<hkpBvTreeShape> buildTJunctionMoppTree(const hkpSimpleMeshShape& mesh) {
  MoppBuildSettings settings;
  settings.m_chunkSubdivision = true;
  const MoppBuildResult mopp = buildMoppCode(mesh.getContainer(), settings);
  // No code (coordinates that are not finite): there is no tree to ask.
  if (!mopp.code) return KitRef<hkpBvTreeShape>();
  return KitRef<hkpBvTreeShape>(new hkpMoppBvTreeShape(&mesh, mopp.code.get()));
}
