// The conversion's compressed mesh build, shared by the builder and welding tests and benchmarks.
#pragma once

#include <vector>

#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"
#include "kit/KitRef.h"

namespace tess_test {

// Error 0.001, one material per chunk, 17 bits per index, one subpart per geometry added and
// placed once under the identity.
inline KitRef<hkpCompressedMeshShape> buildCompressedMesh(hkpCompressedMeshShapeBuilder& builder,
                                                          const std::vector<const hkGeometry*>& geometries) {
  KitRef<hkpCompressedMeshShape> mesh =
      builder.startCompressedMesh(0.001f, hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK, 17);
  for (const hkGeometry* g : geometries) {
    const int subpart = builder.openSubpart(mesh.get());
    builder.addSubpartGeometry(*g, hkTransform::getIdentity(), mesh.get());
    builder.closeSubpart(mesh.get());
    builder.placeSubpartInstance(subpart, hkTransform::getIdentity(), mesh.get(), nullptr);
  }
  return mesh;
}

// The same for one geometry with a fresh builder.
inline KitRef<hkpCompressedMeshShape> buildCompressedMesh(const hkGeometry& geometry) {
  hkpCompressedMeshShapeBuilder builder;
  return buildCompressedMesh(builder, {&geometry});
}

}  // namespace tess_test
