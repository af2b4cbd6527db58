// NIF files and collision data made in the tests for the conversion tests.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "collide/compressed_mesh/hkpCompressedMeshShape.h"
#include "collide/mopp/hkpMoppCode.h"
#include "engine/CollisionDataBuilder.h"
#include "engine/NifCollisionUtility.h"
#include "nif/Nif.h"

namespace conv_test {

using engine_test::Call;
using engine_test::Calls;
using engine_test::gLog;
using engine_test::recordLog;

// The engine with its protected parts reachable.
struct TestEngine : Vennatrope::NifCollisionUtility {
  using NifCollisionUtility::buildCollision;
  TestEngine() { setLogCallback(recordLog); }
};

// The five blocks of a template's collision chain.
struct Chain {
  nif::Ref<nif::bhkCollisionObject> collision;
  nif::Ref<nif::bhkRigidBody> body;
  nif::Ref<nif::bhkMoppBvTreeShape> mopp;
  nif::Ref<nif::bhkCompressedMeshShape> shape;
  nif::Ref<nif::bhkCompressedMeshShapeData> data;
};

// A complete chain whose lists hold stale entries of every kind: 3 chunks (reference 7),
// 2 big triangles, 4 big vertices, 2 transforms, 2 materials, and 20 MOPP bytes of build type 1.
// Quantisation fields are those every game file has (0.001, 17, 18, 0x3FFFF, 0x1FFFF).
Chain makeChain();
// A BSFadeNode root holding the chain's collision object.
nif::Ref<nif::BSFadeNode> makeTemplate(const Chain& chain);
// The chain hanging below the collision object of a root read from a file (blocks missing stay null).
Chain chainOf(const nif::Ref<nif::NiObject>& root);

nif::Ref<nif::NiTriShape> makeTriShape(const std::string& name, const std::vector<nif::Vector3>& vertices,
                                       const std::vector<nif::Triangle>& triangles);
// A small closed box of 12 triangles, `size` units wide, at `at`.
nif::Ref<nif::NiTriShape> boxShape(const std::string& name, float size, nif::Vector3 at = {});
nif::Ref<nif::NiNode> makeNode(std::vector<nif::Ref<nif::NiAVObject>> children,
                               nif::Ref<nif::NiNode> node = new nif::NiNode);

std::string writeNif(const std::string& path, const nif::Ref<nif::NiObject>& root,
                     const nif::NifInfo& info = nif::NifInfo());

// Hand-made collision data for the build stand-in.
struct FakeBuild {
  int codeSize = 48;  // -1: no code, for the reason below
  MoppBuildFailure moppFailure = MoppBuildFailure::NO_PRIMITIVES;
  hkpCompressedMeshShape::LimitsResult limits = hkpCompressedMeshShape::LIMITS_OK;
  int calls = 0;
  Vennatrope::GeometryList seen;  // what the last call received
};
extern FakeBuild gFake;
// Two chunks (the second without triangles), one big triangle, one transform.
KitRef<hkpCompressedMeshShape> makeFakeShape();
// `size` bytes b[i] = i * 7 + 1 with origin (1, 2, 3) and scale 1024.
KitRef<hkpMoppCode> makeFakeCode(int size);
Vennatrope::BuiltCollision fakeBuild(const Vennatrope::GeometryList& geometries);

// Reads a compressed mesh and a MOPP code back from the blocks the conversion wrote.
KitRef<hkpCompressedMeshShape> shapeFromBlock(const nif::bhkCompressedMeshShapeData& data);
KitRef<hkpMoppCode> codeFromBlock(const nif::bhkMoppBvTreeShape& mopp);

// Bytes of a file ("" when it cannot be read, "<directory>" for a folder, "<special>" for a FIFO or
// a device).
std::string fileBytes(const std::string& path);

}  // namespace conv_test
