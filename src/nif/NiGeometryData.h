#pragma once

#include <vector>

#include "nif/NiObject.h"
#include "nif/Types.h"

namespace nif {

// Vertices and per-vertex data of a shape.
class NiGeometryData : public NiObject {
 public:
  // The stored vertices (empty when the block has none).
  std::vector<Vector3> GetVertices() const;
  // Sets the vertices and their count; the other per-vertex lists are cut or zero-filled
  // to the new count. Throws NifError above 65535 vertices.
  void SetVertices(const std::vector<Vector3>& vertices);

 protected:
  explicit NiGeometryData(const Type& t) : NiObject(t) {}
  friend struct detail::Factory;
};

class NiTriShapeData : public NiGeometryData {
 public:
  NiTriShapeData();
  // The stored triangles in order, without those that repeat a vertex index.
  virtual std::vector<Triangle> GetTriangles() const;
  // Sets the triangles, their count and point count. Throws NifError above 65535.
  void SetTriangles(const std::vector<Triangle>& triangles);

 protected:
  explicit NiTriShapeData(const Type& t) : NiGeometryData(t) {}
  friend struct detail::Factory;
};

}  // namespace nif
