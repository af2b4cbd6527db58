/*
 * Declares the shape block that holds two links, one to its bhkCompressedMeshShapeData and one to
 * a target NiAVObject, each with a getter returning a Ref and a setter.
 */
#pragma once

#include "nif/bhkRefObject.h"

namespace nif {

class NiAVObject;
class bhkCompressedMeshShapeData;

class bhkCompressedMeshShape : public bhkShape {
 public:
  bhkCompressedMeshShape();
  Ref<bhkCompressedMeshShapeData> GetData() const;
  void SetData(bhkCompressedMeshShapeData* data);
  Ref<NiAVObject> GetTarget() const;
  void SetTarget(NiAVObject* target);

 protected:
  explicit bhkCompressedMeshShape(const Type& t) : bhkShape(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
