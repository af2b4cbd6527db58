#pragma once
// The NIF file layer: reads and writes Skyrim LE meshes (NIF 20.2.0.7, user version 12,
// BS version 83) through one schema-driven codec that keeps every field of every block.
//
//   nif::Ref<nif::NiObject> root = nif::ReadNifTree("mesh.nif");        // scene root
//   if (auto node = nif::DynamicCast<nif::NiNode>(root)) { ... node->GetChildren() ... }
//   nif::WriteNifTree("out.nif", root, nif::NifInfo(nif::VER_20_2_0_7, 12, 83));
//
// - Objects are counted (`Ref<T>`); links up the tree (collision targets, parents) are
//   weak, so a tree is freed when its last handle goes.
// - `DynamicCast<T>` follows the schema's inheritance: a BSFadeNode is a NiNode, a
//   bhkRigidBodyT a bhkRigidBody; block types without a class of their own are objects of
//   their nearest typed ancestor (e.g. BSLeafAnimNode -> NiNode). `GetType()` names the
//   real block type.
// - Every failure (bad or unsupported file, failed write, misuse) throws `nif::NifError`.
// - Typed access: NiObjectNET (name), NiAVObject (transform, collision object), NiNode
//   (children), NiGeometry / NiTriShape (data), NiGeometryData / NiTriShapeData (vertices,
//   triangles), NiCollisionObject / bhkNiCollisionObject / bhkCollisionObject (target, body),
//   bhkWorldObject / bhkRigidBody(T) (shape), bhkMoppBvTreeShape (shape, MOPP origin, scale,
//   code), bhkCompressedMeshShape (data, target), bhkCompressedMeshShapeData (34 accessors).
// - Generic access to any field: NiObject::Fields() / MutableFields() and NiObject::Dump().

#include "nif/NiCollisionObject.h"
#include "nif/NiGeometry.h"
#include "nif/NiGeometryData.h"
#include "nif/NiNode.h"
#include "nif/NifError.h"
#include "nif/NifIO.h"
#include "nif/Ref.h"
#include "nif/Types.h"
#include "nif/bhkCompressedMeshShape.h"
#include "nif/bhkCompressedMeshShapeData.h"
#include "nif/bhkMoppBvTreeShape.h"
#include "nif/bhkRigidBody.h"
