/*
 * Maps schema block types to the C++ classes that build their objects, and makes those objects
 * both for the reader and for callers who create blocks by name. A lookup walks the type's parent
 * chain to the nearest registered name and stores the result on the definition, so each type is
 * searched only once. Objects made for reading are built inside a read scope and then tagged with
 * their block index and file origin.
 */
#include "nif/Factory.h"

#include <map>
#include <stdexcept>
#include <string>
#include <utility>

#include "nif/NiCollisionObject.h"
#include "nif/NiGeometry.h"
#include "nif/NiGeometryData.h"
#include "nif/NiNode.h"
#include "nif/bhkCompressedMeshShape.h"
#include "nif/bhkCompressedMeshShapeData.h"
#include "nif/bhkMoppBvTreeShape.h"
#include "nif/bhkRigidBody.h"

namespace nif {

namespace detail {

namespace {
// The table is built once, the first time For needs it, and each entry constructs the class of the
// same name from a definition.
struct Registry {
  std::map<std::string, schema::CompoundDef::Factory, std::less<>> byName;
  Registry() {
    byName = {
        {"NiObject", &Factory::Make<NiObject>},
        {"NiObjectNET", &Factory::Make<NiObjectNET>},
        {"NiAVObject", &Factory::Make<NiAVObject>},
        {"NiNode", &Factory::Make<NiNode>},
        {"BSFadeNode", &Factory::Make<BSFadeNode>},
        {"RootCollisionNode", &Factory::Make<RootCollisionNode>},
        {"NiGeometry", &Factory::Make<NiGeometry>},
        {"NiTriShape", &Factory::Make<NiTriShape>},
        {"NiGeometryData", &Factory::Make<NiGeometryData>},
        {"NiTriShapeData", &Factory::Make<NiTriShapeData>},
        {"NiCollisionObject", &Factory::Make<NiCollisionObject>},
        {"bhkNiCollisionObject", &Factory::Make<bhkNiCollisionObject>},
        {"bhkCollisionObject", &Factory::Make<bhkCollisionObject>},
        {"bhkRefObject", &Factory::Make<bhkRefObject>},
        {"bhkSerializable", &Factory::Make<bhkSerializable>},
        {"bhkShape", &Factory::Make<bhkShape>},
        {"bhkWorldObject", &Factory::Make<bhkWorldObject>},
        {"bhkEntity", &Factory::Make<bhkEntity>},
        {"bhkRigidBody", &Factory::Make<bhkRigidBody>},
        {"bhkRigidBodyT", &Factory::Make<bhkRigidBodyT>},
        {"bhkBvTreeShape", &Factory::Make<bhkBvTreeShape>},
        {"bhkMoppBvTreeShape", &Factory::Make<bhkMoppBvTreeShape>},
        {"bhkCompressedMeshShape", &Factory::Make<bhkCompressedMeshShape>},
        {"bhkCompressedMeshShapeData", &Factory::Make<bhkCompressedMeshShapeData>},
    };
  }
};
}  // namespace

schema::CompoundDef::Factory Factory::For(const schema::CompoundDef& def) {
  if (def.factory) return def.factory;
  static const Registry reg;
  // The nearest registered ancestor wins: a type missing from the table whose parent is NiNode
  // gets a NiNode object, and caching it in def.factory lets the next call return at the first
  // check.
  for (const schema::CompoundDef* d = &def; d; d = d->parent) {
    auto it = reg.byName.find(d->Name());
    if (it != reg.byName.end()) {
      def.factory = it->second;
      return def.factory;
    }
  }
  // This is reached only when no type in the chain, up to its root, is in the table.
  throw std::logic_error("block type " + def.Name() + " does not derive from NiObject");
}

NiObject* Factory::CreateForRead(const schema::CompoundDef& def, int blockIndex,
                                 std::shared_ptr<const FileOrigin> origin) {
  auto make = For(def);
  NiObject* o;
  {
    // The scope covers only the constructor, so the object is built without default field values;
    // the block index and origin are set after the scope closes.
    NiObject::ReadScope reading;
    o = make(def);
  }
  o->m_blockIndex = blockIndex;
  o->m_origin = std::move(origin);
  return o;
}

const std::shared_ptr<const FileOrigin>& Factory::Origin(const NiObject& o) {
  return o.m_origin;
}

}  // namespace detail

Ref<NiObject> CreateObject(const std::string& typeName) {
  const schema::CompoundDef* d = schema::Schema::Get().Block(typeName);
  // An unknown name is reported as a NifError, while a known type with no registered ancestor
  // makes For throw logic_error.
  if (!d) throw NifError("unknown block type \"" + typeName + "\"");
  return Ref<NiObject>(detail::Factory::For(*d)(*d));
}

}  // namespace nif
