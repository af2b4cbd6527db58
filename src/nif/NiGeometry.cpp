/*
 * Accessors for shapes and their geometry data, working on the underlying record by schema field
 * name. The setters first write the count and presence fields, then re-fit the record so the
 * arrays take the new lengths, and only then store the values. The getters read the arrays back,
 * and triangles that reuse a vertex index are dropped.
 */
#include "nif/NiGeometry.h"

#include "nif/Codec.h"
#include "nif/NiGeometryData.h"

namespace nif {

namespace {
// One shared set of field keys, resolved by name, which F builds on its first call.
struct Geo {
  detail::FieldKey data{"Data"};
  detail::FieldKey numVertices{"Num Vertices"};
  detail::FieldKey hasVertices{"Has Vertices"};
  detail::FieldKey vertices{"Vertices"};
  detail::FieldKey numTriangles{"Num Triangles"};
  detail::FieldKey numTrianglePoints{"Num Triangle Points"};
  detail::FieldKey hasTriangles{"Has Triangles"};
  detail::FieldKey triangles{"Triangles"};
};
const Geo& F() {
  static const Geo f;
  return f;
}
}  // namespace

Ref<NiGeometryData> NiGeometry::GetData() const {
  return DynamicCast<NiGeometryData>(GetLink(Idx(F().data)));
}
void NiGeometry::SetData(NiGeometryData* data) {
  SetLink(Idx(F().data), data);
}

NiTriShape::NiTriShape() : NiGeometry(TypeNamed("NiTriShape")) {}

std::vector<Vector3> NiGeometryData::GetVertices() const {
  return GetArray<Vector3>(Idx(F().vertices));
}

void NiGeometryData::SetVertices(const std::vector<Vector3>& vertices) {
  if (vertices.size() > 0xFFFF)
    throw NifError(GetIDString() + ": " + std::to_string(vertices.size()) + " vertices, at most 65535 fit");
  m_rec.SetScalar(Idx(F().numVertices), static_cast<int64_t>(vertices.size()));
  m_rec.SetScalar(Idx(F().hasVertices), 1);
  // Re-fitting here sizes Vertices and the other per-vertex arrays to the new count before they
  // are filled, so SetArray writes into a list of matching length.
  detail::ConformRecord(m_rec);
  SetArray(Idx(F().vertices), vertices);
}

NiTriShapeData::NiTriShapeData() : NiGeometryData(TypeNamed("NiTriShapeData")) {}

std::vector<Triangle> NiTriShapeData::GetTriangles() const {
  std::vector<Triangle> all = GetArray<Triangle>(Idx(F().triangles)), out;
  out.reserve(all.size());
  for (const Triangle& t : all)
    if (t.v1 != t.v2 && t.v2 != t.v3 && t.v1 != t.v3) out.push_back(t);
  return out;
}

void NiTriShapeData::SetTriangles(const std::vector<Triangle>& triangles) {
  if (triangles.size() > 0xFFFF)
    throw NifError(GetIDString() + ": " + std::to_string(triangles.size()) + " triangles, at most 65535 fit");
  m_rec.SetScalar(Idx(F().numTriangles), static_cast<int64_t>(triangles.size()));
  // Each triangle has three points, so 100 triangles give 300.
  m_rec.SetScalar(Idx(F().numTrianglePoints), static_cast<int64_t>(triangles.size() * 3));
  m_rec.SetScalar(Idx(F().hasTriangles), 1);
  detail::ConformRecord(m_rec);
  SetArray(Idx(F().triangles), triangles);
}

}  // namespace nif
