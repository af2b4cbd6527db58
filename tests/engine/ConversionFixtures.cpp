/*
 * Builds the NIF and kit objects that the conversion tests share. makeChain links a collision
 * object to a rigid body, a MOPP tree, a compressed mesh and its data, and fills the chain with
 * values a successful fill must replace. makeTemplate hangs that chain under a root, and chainOf
 * walks the same links back out of a loaded tree. fakeBuild, installed as an engine's
 * buildCollision, records its input in the global gFake and returns makeFakeShape's shape with
 * either makeFakeCode's code or the failure gFake selects. shapeFromBlock and codeFromBlock turn
 * written blocks back into kit objects so tests can compare them with what was built.
 */
#include "ConversionFixtures.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "engine/CollisionBlockWriter.h"
#include "kit/KitRef.h"
#include "kit/hkQsTransform.h"

namespace conv_test {

using nif::Ref;

// fakeBuild reads limits, codeSize and moppFailure from here and writes calls and seen; it is one
// global that keeps its values until a test resets it.
FakeBuild gFake;

// Each link is set from the top down, and the data values differ from makeFakeShape's so that a
// test can see whether a fill replaced them. The two masks are the bit widths set just before:
// 0x1FFFF is 2^17 - 1 and 0x3FFFF is 2^18 - 1.
Chain makeChain() {
  Chain c;
  c.collision = new nif::bhkCollisionObject;
  c.body = new nif::bhkRigidBodyT;
  c.mopp = new nif::bhkMoppBvTreeShape;
  c.shape = new nif::bhkCompressedMeshShape;
  c.data = new nif::bhkCompressedMeshShapeData;
  c.collision->SetBody(c.body.get());
  c.body->SetShape(c.mopp.get());
  c.mopp->SetShape(c.shape.get());
  c.shape->SetData(c.data.get());
  c.body->SetRotation(nif::Quaternion(0, 0, 0, 1));  // as game files have it: no transform

  nif::bhkCompressedMeshShapeData& d = *c.data;
  d.SetBitsPerIndex(17);
  d.SetBitsPerWIndex(18);
  d.SetMaskWIndex(0x3FFFF);
  d.SetMaskIndex(0x1FFFF);
  d.SetError(0.001f);
  d.SetBoundsMin(nif::Vector4(-9, -9, -9, 0));
  d.SetBoundsMax(nif::Vector4(9, 9, 9, 0));
  d.SetChunkMaterials({{111u, 5u}, {222u, 6u}});
  nif::bhkCMSDTransform stale;
  stale.translation = nif::Vector4(7, 7, 7, 7);
  d.SetChunkTransforms({stale, stale});
  // Four big vertices, two big triangles and three chunks, against makeFakeShape's three, one and
  // two.
  d.SetBigVerts(std::vector<nif::Vector4>(4, nif::Vector4(5, 5, 5, 5)));
  nif::bhkCMSDBigTris tri;
  tri.triangle1 = 3;
  tri.unknownInt1 = 9;
  tri.unknownShort1 = 0x7777;
  d.SetBigTris({tri, tri});
  nif::bhkCMSDChunk chunk;
  chunk.translation = nif::Vector4(1, 1, 1, 1);
  chunk.materialIndex = 1;
  chunk.unknownShort1 = 7;
  chunk.transformIndex = 1;
  chunk.vertices = {1, 2, 3, 4, 5, 6};
  chunk.numVertices = 6;
  chunk.indices = {0, 1, 1};
  chunk.numIndices = 3;
  chunk.strips = {3};
  chunk.numStrips = 1;
  chunk.indices2 = {0, 0, 0};
  chunk.numIndices2 = 3;
  d.SetChunks({chunk, chunk, chunk});

  // Twenty bytes 1, 201, 202, ..., 219, with scale 77 and origin -5, none of which a fill's code
  // from makeFakeCode would produce.
  std::vector<uint8_t> stale20(20);
  for (size_t i = 0; i < stale20.size(); ++i) stale20[i] = uint8_t(200 + i);
  stale20[0] = 1;
  c.mopp->SetMoppCode(stale20);
  c.mopp->SetMoppOrigin(nif::Vector3(-5, -5, -5));
  c.mopp->SetMoppScale(77.0f);
  return c;
}

// The root shares the chain's objects, so anything a fill writes through the chain shows up in the
// template's bytes.
Ref<nif::BSFadeNode> makeTemplate(const Chain& chain) {
  Ref<nif::BSFadeNode> root = new nif::BSFadeNode;
  root->SetName("template");
  root->AddChild(boxShape("template mesh", 10.0f));
  root->SetCollisionObject(chain.collision.get());
  return root;
}

// Each link is followed with DynamicCast and the walk stops at the first missing or differently
// typed link, leaving every later field null; a root that is not an NiAVObject gives an all-null
// chain.
Chain chainOf(const Ref<nif::NiObject>& object) {
  Chain c;
  const Ref<nif::NiAVObject> root = nif::DynamicCast<nif::NiAVObject>(object);
  if (!root) return c;
  c.collision = nif::DynamicCast<nif::bhkCollisionObject>(root->GetCollisionObject());
  if (c.collision) c.body = nif::DynamicCast<nif::bhkRigidBody>(c.collision->GetBody());
  if (c.body) c.mopp = nif::DynamicCast<nif::bhkMoppBvTreeShape>(c.body->GetShape());
  if (c.mopp) c.shape = nif::DynamicCast<nif::bhkCompressedMeshShape>(c.mopp->GetShape());
  if (c.shape) c.data = c.shape->GetData();
  return c;
}

Ref<nif::NiTriShape> makeTriShape(const std::string& name, const std::vector<nif::Vector3>& vertices,
                                  const std::vector<nif::Triangle>& triangles) {
  Ref<nif::NiTriShapeData> data = new nif::NiTriShapeData;
  data->SetVertices(vertices);
  data->SetTriangles(triangles);
  Ref<nif::NiTriShape> shape = new nif::NiTriShape;
  shape->SetName(name);
  shape->SetData(data.get());
  return shape;
}

// Bits 0, 1 and 2 of the corner number add size to x, y and z: corner 5 (binary 101) is at +
// (size, 0, size).
Ref<nif::NiTriShape> boxShape(const std::string& name, float size, nif::Vector3 at) {
  std::vector<nif::Vector3> v;
  for (int i = 0; i < 8; ++i)
    v.emplace_back(at.x + (i & 1 ? size : 0.0f), at.y + (i & 2 ? size : 0.0f), at.z + (i & 4 ? size : 0.0f));
  // Outward faces: -z, +z, -y, +y, -x, +x.
  const std::vector<nif::Triangle> t = {{0, 2, 1}, {1, 2, 3}, {4, 5, 6}, {5, 7, 6}, {0, 1, 4}, {1, 5, 4},
                                        {2, 6, 3}, {3, 6, 7}, {0, 4, 2}, {2, 4, 6}, {1, 3, 5}, {3, 7, 5}};
  return makeTriShape(name, v, t);
}

Ref<nif::NiNode> makeNode(std::vector<Ref<nif::NiAVObject>> children, Ref<nif::NiNode> node) {
  for (const Ref<nif::NiAVObject>& child : children) node->AddChild(child);
  return node;
}

// Returns the path so that the call can sit inside an argument list.
std::string writeNif(const std::string& path, const Ref<nif::NiObject>& root, const nif::NifInfo& info) {
  nif::WriteNifTree(path, root, info);
  return path;
}

// Bits per index 17 and error 0.001 match makeChain, so a complete fill logs nothing. The rotation
// (0, 0.6, 0, 0.8) is a unit quaternion, since 0.36 + 0.64 = 1.
KitRef<hkpCompressedMeshShape> makeFakeShape() {
  KitRef<hkpCompressedMeshShape> shape(new hkpCompressedMeshShape(17, 0.005f));
  shape->m_error = 0.001f;
  shape->m_materialType = hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK;
  shape->m_bounds = hkAabb(hkVector4(-1, -2, -3, 0), hkVector4(4, 5, 6, 1));
  hkQsTransform t;
  t.setIdentity();
  t.m_translation.set(0.5f, 0.25f, 0.125f, 1.0f);
  t.m_rotation.m_vec.set(0.0f, 0.6f, 0.0f, 0.8f);
  shape->m_transforms.pushBack(t);

  const float snapW = 999.99994f;
  shape->m_bigVertices.pushBack(hkVector4(-1, -2, -3, snapW));
  shape->m_bigVertices.pushBack(hkVector4(4, -2, -3, snapW));
  shape->m_bigVertices.pushBack(hkVector4(-1, 5, 6, snapW));
  hkpCompressedMeshShape::BigTriangle big;
  big.m_a = 0;
  big.m_b = 1;
  big.m_c = 2;
  big.m_material = 1;
  big.m_weldingInfo = 0x1234;
  big.m_transformIndex = 0;
  shape->m_bigTriangles.pushBack(big);

  hkpCompressedMeshShape::Chunk chunk;
  chunk.m_offset.set(1.0f, 2.0f, 3.0f, 0.0f);
  // Four corners as x, y, z triples, (0,0,0), (100,0,0), (0,100,0) and (100,100,0), indexed 0 to 3
  // in one strip of length 4, which makes two triangles.
  for (hkUint16 v : {0, 0, 0, 100, 0, 0, 0, 100, 0, 100, 100, 0}) chunk.m_vertices.pushBack(v);
  for (hkUint16 i : {0, 1, 2, 3}) chunk.m_indices.pushBack(i);
  chunk.m_stripLengths.pushBack(4);
  for (hkUint16 w : {0x0421, 0x0842, 0x1ce7, 0x7fff}) chunk.m_weldingInfo.pushBack(w);
  chunk.m_materialInfo = 0;
  chunk.m_transformIndex = 0;
  shape->m_chunks.pushBack(chunk);

  // Vertices left over when all of a geometry's triangles became big triangles.
  hkpCompressedMeshShape::Chunk empty;
  empty.m_offset.set(-1.0f, -2.0f, -3.0f, 0.0f);
  for (hkUint16 v : {1, 2, 3}) empty.m_vertices.pushBack(v);
  empty.m_materialInfo = 0xFFFFFFFFu;
  empty.m_transformIndex = 0;
  shape->m_chunks.pushBack(empty);
  return shape;
}

// Byte i is i * 7 + 1 truncated to 8 bits. The offset's w of 1024 is what a complete fill writes
// as the MOPP scale.
KitRef<hkpMoppCode> makeFakeCode(int size) {
  std::vector<hkUint8> bytes(size_t(size > 0 ? size : 0));
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = hkUint8(i * 7 + 1);
  hkpMoppCode::CodeInfo info;
  info.m_offset.set(1.0f, 2.0f, 3.0f, 1024.0f);
  return KitRef<hkpMoppCode>(
      new hkpMoppCode(info, bytes.data(), size, hkpMoppCode::BUILT_WITH_CHUNK_SUBDIVISION));
}

// Every call returns makeFakeShape's shape. With limits other than LIMITS_OK it returns before
// setting any code or failure; for example, codeSize -1 with NO_CUT gives no code and the failure
// NO_CUT.
Vennatrope::BuiltCollision fakeBuild(const Vennatrope::GeometryList& geometries) {
  ++gFake.calls;
  gFake.seen = geometries;
  Vennatrope::BuiltCollision built;
  built.shape = makeFakeShape();
  built.limits = gFake.limits;
  if (gFake.limits != hkpCompressedMeshShape::LIMITS_OK) return built;
  if (gFake.codeSize >= 0) {
    built.code = makeFakeCode(gFake.codeSize);
  } else {
    built.moppFailure = gFake.moppFailure;
  }
  return built;
}

// Maps each data field back to the kit field it was written from: indices2 becomes the welding
// info and unknownShort1 the chunk reference.
KitRef<hkpCompressedMeshShape> shapeFromBlock(const nif::bhkCompressedMeshShapeData& data) {
  KitRef<hkpCompressedMeshShape> shape(new hkpCompressedMeshShape(int(data.GetBitsPerIndex()), 0.005f));
  shape->m_error = data.GetError();
  shape->m_materialType = hkpCompressedMeshShape::MATERIAL_SINGLE_VALUE_PER_CHUNK;
  const nif::Vector4 mn = data.GetBoundsMin(), mx = data.GetBoundsMax();
  shape->m_bounds = hkAabb(hkVector4(mn.x, mn.y, mn.z, mn.w), hkVector4(mx.x, mx.y, mx.z, mx.w));
  for (const nif::bhkCMSDTransform& t : data.GetChunkTransforms()) {
    hkQsTransform q;
    q.setIdentity();
    q.m_translation.set(t.translation.x, t.translation.y, t.translation.z, t.translation.w);
    q.m_rotation.m_vec.set(t.rotation.x, t.rotation.y, t.rotation.z, t.rotation.w);
    shape->m_transforms.pushBack(q);
  }
  for (const nif::Vector4& v : data.GetBigVerts())
    shape->m_bigVertices.pushBack(hkVector4(v.x, v.y, v.z, v.w));
  for (const nif::bhkCMSDBigTris& t : data.GetBigTris()) {
    hkpCompressedMeshShape::BigTriangle b;
    b.m_a = t.triangle1;
    b.m_b = t.triangle2;
    b.m_c = t.triangle3;
    b.m_material = t.unknownInt1;
    b.m_weldingInfo = t.unknownShort1;
    b.m_transformIndex = 0;  // not stored: the one placement
    shape->m_bigTriangles.pushBack(b);
  }
  for (const nif::bhkCMSDChunk& c : data.GetChunks()) {
    hkpCompressedMeshShape::Chunk k;
    k.m_offset.set(c.translation.x, c.translation.y, c.translation.z, c.translation.w);
    k.m_materialInfo = c.materialIndex;
    k.m_reference = c.unknownShort1;
    k.m_transformIndex = c.transformIndex;
    for (uint16_t v : c.vertices) k.m_vertices.pushBack(v);
    for (uint16_t v : c.indices) k.m_indices.pushBack(v);
    for (uint16_t v : c.strips) k.m_stripLengths.pushBack(v);
    for (uint16_t v : c.indices2) k.m_weldingInfo.pushBack(v);
    shape->m_chunks.pushBack(k);
  }
  return shape;
}

// Puts the origin in the offset's x, y and z and the scale in its w, the same layout that
// makeFakeCode uses, so a written code can be compared with a built one.
KitRef<hkpMoppCode> codeFromBlock(const nif::bhkMoppBvTreeShape& mopp) {
  uint8_t buildType = 0;
  const std::vector<uint8_t> bytes = Vennatrope::CollisionBlockWriter::readMoppCode(mopp, &buildType);
  hkpMoppCode::CodeInfo info;
  const nif::Vector3 origin = mopp.GetMoppOrigin();
  info.m_offset.set(origin.x, origin.y, origin.z, mopp.GetMoppScale());
  return KitRef<hkpMoppCode>(
      new hkpMoppCode(info, bytes.data(), int(bytes.size()), hkpMoppCode::BuildType(buildType)));
}

// Gives "<directory>", "<special>", the file's bytes, or an empty string when the file is missing
// or cannot be opened, which an empty file also gives.
std::string fileBytes(const std::string& path) {
  if (std::filesystem::is_directory(path)) return "<directory>";
  // Reading a FIFO or a device would block or never end.
  if (std::filesystem::exists(path) && !std::filesystem::is_regular_file(path)) return "<special>";
  std::ifstream in(path, std::ios::binary);
  if (!in) return "";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace conv_test
