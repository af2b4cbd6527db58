#pragma once

#include "nif/NiAVObject.h"

namespace nif {

class NiGeometryData;

// A shape: a scene object with a geometry data block.
class NiGeometry : public NiAVObject {
 public:
  Ref<NiGeometryData> GetData() const;
  void SetData(NiGeometryData* data);

 protected:
  explicit NiGeometry(const Type& t) : NiAVObject(t) {}
  friend struct detail::Factory;
};

class NiTriShape : public NiGeometry {
 public:
  NiTriShape();

 protected:
  explicit NiTriShape(const Type& t) : NiGeometry(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
