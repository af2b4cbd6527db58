// The typed object API on trees built in code.
#include <gtest/gtest.h>

#include <cmath>

#include "NifTestUtil.h"

namespace {

using namespace nif;

// Lists, space-separated and in the fixed order below, each class that DynamicCast accepts o as;
// an object that none accepts gives an empty string.
std::string Casts(const Ref<NiObject>& o) {
  std::string s;
  auto add = [&](bool ok, const char* name) {
    if (ok) s += s.empty() ? name : std::string(" ") + name;
  };
  add(DynamicCast<NiAVObject>(o), "NiAVObject");
  add(DynamicCast<NiNode>(o), "NiNode");
  add(DynamicCast<BSFadeNode>(o), "BSFadeNode");
  add(DynamicCast<RootCollisionNode>(o), "RootCollisionNode");
  add(DynamicCast<NiGeometry>(o), "NiGeometry");
  add(DynamicCast<NiTriShape>(o), "NiTriShape");
  add(DynamicCast<NiTriShapeData>(o), "NiTriShapeData");
  add(DynamicCast<bhkNiCollisionObject>(o), "bhkNiCollisionObject");
  add(DynamicCast<bhkCollisionObject>(o), "bhkCollisionObject");
  add(DynamicCast<bhkWorldObject>(o), "bhkWorldObject");
  add(DynamicCast<bhkRigidBody>(o), "bhkRigidBody");
  add(DynamicCast<bhkRigidBodyT>(o), "bhkRigidBodyT");
  add(DynamicCast<bhkShape>(o), "bhkShape");
  add(DynamicCast<bhkMoppBvTreeShape>(o), "bhkMoppBvTreeShape");
  add(DynamicCast<bhkCompressedMeshShape>(o), "bhkCompressedMeshShape");
  add(DynamicCast<bhkCompressedMeshShapeData>(o), "bhkCompressedMeshShapeData");
  return s;
}

// Each type's list is its chain of ancestors among the classes Casts checks; BSLeafAnimNode,
// NiTriStrips and bhkListShape match only ancestors, and NiAlphaProperty matches none.
TEST(TypedApi, CastsFollowTheSchemaInheritance) {
  const struct {
    const char* type;
    const char* casts;
  } cases[] = {
      {"NiNode", "NiAVObject NiNode"},
      {"BSFadeNode", "NiAVObject NiNode BSFadeNode"},
      {"RootCollisionNode", "NiAVObject NiNode RootCollisionNode"},
      {"BSLeafAnimNode", "NiAVObject NiNode"},
      {"NiTriShape", "NiAVObject NiGeometry NiTriShape"},
      {"NiTriStrips", "NiAVObject NiGeometry"},
      {"NiTriShapeData", "NiTriShapeData"},
      {"bhkCollisionObject", "bhkNiCollisionObject bhkCollisionObject"},
      {"bhkRigidBody", "bhkWorldObject bhkRigidBody"},
      {"bhkRigidBodyT", "bhkWorldObject bhkRigidBody bhkRigidBodyT"},
      {"bhkMoppBvTreeShape", "bhkShape bhkMoppBvTreeShape"},
      {"bhkCompressedMeshShape", "bhkShape bhkCompressedMeshShape"},
      {"bhkCompressedMeshShapeData", "bhkCompressedMeshShapeData"},
      {"bhkListShape", "bhkShape"},
      {"NiAlphaProperty", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    Ref<NiObject> o = CreateObject(c.type);
    EXPECT_EQ(o->GetType().GetTypeName(), c.type);
    EXPECT_EQ(Casts(o), c.casts);
  }
  // Casting a null ref gives a null result, and an unknown block name makes CreateObject fail.
  EXPECT_FALSE(DynamicCast<NiNode>(Ref<NiObject>()));
  EXPECT_TRUE(Ref<NiObject>(new BSFadeNode)->GetType().IsDerivedType("NiNode"));
  EXPECT_NE(nif_test::ErrorOf([] { CreateObject("NoSuchBlock"); }), "");
}

TEST(TypedApi, TrianglesWithARepeatedIndexAreDropped) {
  Ref<NiTriShapeData> data = new NiTriShapeData;
  const std::vector<Vector3> verts{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}, {2, 2, 2}};
  data->SetVertices(verts);
  // Of the six triangles, {4, 4, 3}, {2, 0, 2} and {3, 1, 3} repeat an index and are dropped; the
  // other three keep their order.
  data->SetTriangles({{0, 1, 2}, {4, 4, 3}, {1, 3, 2}, {2, 0, 2}, {3, 1, 3}, {4, 3, 2}});
  const std::vector<Triangle> want{{0, 1, 2}, {1, 3, 2}, {4, 3, 2}};
  EXPECT_EQ(data->GetTriangles(), want);
  // Dropping triangles leaves the vertices alone, including vertex 4, which only the kept {4, 3,
  // 2} uses.
  EXPECT_EQ(data->GetVertices().size(), 5u);

  // The per-vertex lists follow the vertex count, and the block reads back as written.
  const std::vector<uint8_t> bytes = WriteNifTreeToMemory(Ref<NiObject>(data));
  auto back = DynamicCast<NiTriShapeData>(ReadNifTreeFromMemory(bytes.data(), bytes.size()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetTriangles(), want);
  EXPECT_EQ(back->GetVertices()[4], Vector3(2, 2, 2));
}

// The second case shows how rotation is applied: each output component uses a column of the
// matrix, so x = 0*1 + (-1)*2 + 0*3 = -2 and y = 1*1 = 1; the first case gives 2*1 + 10 = 12.
TEST(TypedApi, LocalTransformScalesRotatesThenTranslatesInFloat) {
  const Matrix33 quarterTurn{{{0, 1, 0}, {-1, 0, 0}, {0, 0, 1}}};
  const Matrix33 odd{{{0.9539523124694824f, 0.2615436613559723f, 0.3901017904281616f},
                      {-0.0983099490404129f, 0.047790881246328354f, -0.9385994672775269f},
                      {0.34980514645576477f, 0.6067710518836975f, 0.31964778900146484f}}};
  const struct {
    Vector3 t;
    Matrix33 r;
    float s;
    Vector3 p;
    float wantX, wantY;
  } cases[] = {
      {{10, 0, 0}, Matrix33::Identity(), 2.0f, {1, 0, 0}, 12.0f, 0.0f},
      {{0, 0, 0}, quarterTurn, 1.0f, {1, 2, 3}, -2.0f, 1.0f},
      // Matrix elements rounded to float, then each component formed once and rounded: a
      // float-by-float sum would give 77.64344, scaling the point first 77.643425.
      {{-88.24297332763672f, -40.27880859375f, 93.5806655883789f},
       odd,
       3.3f,
       {37.55342483520508f, -19.361337661743164f, 35.8514404296875f},
       77.6434326171875f,
       std::nanf("")},
  };
  for (const auto& c : cases) {
    Ref<NiNode> n = new NiNode;
    n->SetLocalTranslation(c.t);
    n->SetLocalRotation(c.r);
    n->SetLocalScale(c.s);
    const Vector3 q = n->GetLocalTransform() * c.p;
    EXPECT_EQ(q.x, c.wantX);
    // A NaN wantY means y is not checked, since a comparison with NaN would always fail.
    if (!std::isnan(c.wantY)) {
      EXPECT_EQ(q.y, c.wantY);
    }
  }
  Ref<NiNode> fresh = new NiNode;
  // A new node starts with the identity transform and an empty name.
  EXPECT_TRUE(fresh->GetLocalTransform() == Matrix44::Identity());
  EXPECT_EQ(fresh->GetName(), "");
}

// Walks collision objects through attach, a refused second attach, replacement and removal,
// checking after each step that the node's slot and the object's target agree.
TEST(TypedApi, SetCollisionObjectMovesTheTargetAndRefusesAnAttachedObject) {
  Ref<NiNode> a = new BSFadeNode, b = new NiNode;
  Ref<bhkCollisionObject> first = new bhkCollisionObject, second = new bhkCollisionObject;

  a->SetCollisionObject(first);
  EXPECT_EQ(a->GetCollisionObject().get(), first.get());
  EXPECT_EQ(first->GetTarget().get(), a.get());

  // Attaching an object that another node still holds fails with an already-attached message and
  // changes neither node.
  const std::string msg = nif_test::ErrorOf([&] { b->SetCollisionObject(first); });
  EXPECT_NE(msg.find("already attached"), std::string::npos) << msg;
  EXPECT_FALSE(b->GetCollisionObject());
  EXPECT_EQ(first->GetTarget().get(), a.get());

  a->SetCollisionObject(second);  // the old object loses its target
  EXPECT_FALSE(first->GetTarget());
  EXPECT_EQ(second->GetTarget().get(), a.get());
  // Once the replacement has freed it, the first object may be attached to another node.
  b->SetCollisionObject(first);
  EXPECT_EQ(first->GetTarget().get(), b.get());

  // Setting null detaches the object and clears its target.
  a->SetCollisionObject(nullptr);
  EXPECT_FALSE(second->GetTarget());
  EXPECT_FALSE(a->GetCollisionObject());

  // Targets are weak: they see the node only while it lives.
  b = nullptr;
  EXPECT_FALSE(first->GetTarget());
}

TEST(TypedApi, ChildrenAddRemoveKeepOrderParentsAndRefuseCycles) {
  Ref<NiNode> root = new BSFadeNode;
  Ref<NiAVObject> kids[5] = {new NiTriShape, new RootCollisionNode, new NiNode, new RootCollisionNode,
                             new NiTriShape};
  // AddChild sets each child's parent to the node; two RootCollisionNode children sit among the
  // five.
  for (auto& k : kids) root->AddChild(k);
  EXPECT_EQ(kids[2]->GetParent().get(), root.get());

  // Removing every RootCollisionNode keeps the remaining children in their original order and
  // clears the removed ones' parent.
  for (const auto& c : root->GetChildren())
    if (DynamicCast<RootCollisionNode>(c)) root->RemoveChild(c);
  const auto left = root->GetChildren();
  ASSERT_EQ(left.size(), 3u);
  EXPECT_EQ(left[0].get(), kids[0].get());
  EXPECT_EQ(left[1].get(), kids[2].get());
  EXPECT_EQ(left[2].get(), kids[4].get());
  EXPECT_FALSE(kids[1]->GetParent());

  auto inner = DynamicCast<NiNode>(kids[2]);
  // Adding an ancestor, the node itself or null each fails.
  EXPECT_NE(nif_test::ErrorOf([&] { inner->AddChild(Ref<NiAVObject>(root)); }), "");
  EXPECT_NE(nif_test::ErrorOf([&] { root->AddChild(Ref<NiAVObject>(root)); }), "");
  EXPECT_NE(nif_test::ErrorOf([&] { root->AddChild(nullptr); }), "");

  // The written file holds the three remaining children in order.
  const std::vector<uint8_t> bytes = WriteNifTreeToMemory(Ref<NiObject>(root));
  const NifFile f = ReadNifFileFromMemory(bytes.data(), bytes.size());
  auto back = DynamicCast<NiNode>(f.root);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->GetChildren().size(), 3u);
  // The middle child read back is kids[2], the plain NiNode.
  EXPECT_EQ(back->GetChildren()[1]->GetType().GetTypeName(), "NiNode");
}

TEST(TypedApi, BlockIndicesAndTheSceneRootRule) {
  // Block 0 is data, block 1 a shape, block 2 its parent node, block 3 the node above:
  // the root is found from the first scene object up through its parents.
  nif_test::RawNif raw;
  // blockTypes picks a type name for each block: blocks 2 and 3 are both NiNode.
  raw.typeNames = {"NiTriShapeData", "NiTriShape", "NiNode"};
  raw.blockTypes = {0, 1, 2, 2};
  raw.strings = {"top"};
  raw.blocks.push_back(WriteNifTreeToMemory(Ref<NiObject>(new NiTriShapeData)));  // replaced below
  {
    // Bodies of a default data block and shape, taken from files the writer made.
    auto body = [](Ref<NiObject> o) {
      const auto b = WriteNifTreeToMemory(o);
      const NifFile f = ReadNifFileFromMemory(b.data(), b.size());
      // The block body runs from the first block's offset to the footer, because the file holds
      // just that one block.
      return std::vector<uint8_t>(b.begin() + f.blockOffsets[0], b.begin() + f.footerOffset);
    };
    raw.blocks[0] = body(new NiTriShapeData);
    raw.blocks.push_back(body(new NiTriShape));
  }
  // Block 2 has no name (index -1) and child block 1; block 3 is named by string 0, "top", and
  // holds block 2.
  raw.blocks.push_back(nif_test::NodeBytes(-1, {1}));
  raw.blocks.push_back(nif_test::NodeBytes(0, {2}));
  const auto bytes = nif_test::Assemble(raw);
  const NifFile f = ReadNifFileFromMemory(bytes.data(), bytes.size());
  // Each block read from the file knows its index; an object made in code has -1.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(f.blocks[i]->GetBlockIndex(), i);
  EXPECT_EQ(f.root->GetBlockIndex(), 3);
  EXPECT_EQ(DynamicCast<NiNode>(f.root)->GetName(), "top");
  EXPECT_EQ(Ref<NiObject>(new NiNode)->GetBlockIndex(), -1);

  // Without any scene object the first block is the root.
  nif_test::RawNif lone;
  lone.typeNames = {"NiTriShapeData"};
  lone.blockTypes = {0, 0};
  // Both blocks reuse the same data body, and neither is a scene object.
  lone.blocks = {raw.blocks[0], raw.blocks[0]};
  const auto b2 = nif_test::Assemble(lone);
  EXPECT_EQ(ReadNifTreeFromMemory(b2.data(), b2.size())->GetBlockIndex(), 0);
}

TEST(TypedApi, CompressedMeshAccessorsFollowTheCountRule) {
  Ref<bhkCompressedMeshShapeData> d = new bhkCompressedMeshShapeData;
  // The plain setters and getters round-trip scalar and vector fields unchanged.
  d->SetBitsPerIndex(17);
  d->SetError(0.001f);
  d->SetBoundsMin({-1, -2, -3, 0});
  d->SetBoundsMax({4, 5, 6, 1});
  EXPECT_EQ(d->GetBitsPerIndex(), 17u);
  EXPECT_EQ(d->GetBoundsMax(), Vector4(4, 5, 6, 1));

  // A count setter leaves its list alone; a list setter sets the count.
  d->SetNumBigVerts(3);
  EXPECT_EQ(d->GetNumBigVerts(), 3u);
  EXPECT_TRUE(d->GetBigVerts().empty());
  // Writing with a count of 3 and an empty list fails, and the message names the field, the
  // element count and the length.
  const std::string msg = nif_test::ErrorOf([&] { WriteNifTreeToMemory(Ref<NiObject>(d)); });
  EXPECT_NE(msg.find("\"Big Verts\": it holds 0 elements, but its length gives 3"), std::string::npos) << msg;
  // A list setter returns the new element count and stores it in the count field.
  EXPECT_EQ(d->SetBigVerts({{1, 2, 3, 999.99994f}, {4, 5, 6, 999.99994f}}), 2u);
  EXPECT_EQ(d->GetNumBigVerts(), 2u);

  // Each list setter likewise returns its new count: 2 materials, 1 transform and 1 big triangle.
  EXPECT_EQ(d->SetChunkMaterials({{0xDF02F237u, 1}, {42, 1}}), 2u);
  EXPECT_EQ(d->SetChunkTransforms({{{1, 2, 3, 0}, {0, 0, 0, 1}}}), 1u);
  EXPECT_EQ(d->SetBigTris({{0, 1, 1, 1, 0x7FFF}}), 1u);
  // The chunk's count fields match its lists: 9 vertices, 3 indices, 1 strip and 3 entries of
  // indices2.
  bhkCMSDChunk c;
  c.translation = {10, 20, 30, 0};
  c.materialIndex = 0xFFFFFFFFu;
  c.unknownShort1 = 0xFFFF;
  c.transformIndex = 0;
  c.vertices = {1, 2, 3, 4, 5, 6, 7, 8, 9};
  c.numVertices = 9;
  c.indices = {0, 1, 2};
  c.numIndices = 3;
  c.strips = {3};
  c.numStrips = 1;
  c.indices2 = {0x1234, 0, 0};
  c.numIndices2 = 3;
  EXPECT_EQ(d->SetChunks({c, c}), 2u);
  bhkCMSDChunk bad = c;
  // A chunk whose numIndices is 4 while it holds 3 indices is refused, and the two chunks set
  // before it stay.
  bad.numIndices = 4;
  EXPECT_NE(nif_test::ErrorOf([&] { d->SetChunks({bad}); }), "");
  EXPECT_EQ(d->GetNumChunks(), 2u);

  const std::vector<uint8_t> bytes = WriteNifTreeToMemory(Ref<NiObject>(d));
  auto back = DynamicCast<bhkCompressedMeshShapeData>(ReadNifTreeFromMemory(bytes.data(), bytes.size()));
  ASSERT_TRUE(back);
  EXPECT_EQ(back->GetBoundsMin(), Vector4(-1, -2, -3, 0));
  // Values read back through the nested struct fields, including full 32-bit and 16-bit patterns,
  // match what was set.
  EXPECT_EQ(back->GetChunkMaterials()[0].skyrimMaterial, 0xDF02F237u);
  EXPECT_EQ(back->GetChunkMaterials()[1].unknownInteger, 1u);
  EXPECT_EQ(back->GetChunkTransforms()[0].translation, Vector4(1, 2, 3, 0));
  EXPECT_EQ(back->GetBigTris()[0].unknownShort1, 0x7FFF);
  EXPECT_EQ(back->GetBigTris()[0].unknownInt1, 1u);
  ASSERT_EQ(back->GetChunks().size(), 2u);
  const bhkCMSDChunk& c2 = back->GetChunks()[1];
  EXPECT_EQ(c2.vertices, c.vertices);
  EXPECT_EQ(c2.indices2, c.indices2);
  EXPECT_EQ(c2.materialIndex, 0xFFFFFFFFu);
  EXPECT_EQ(c2.translation, c.translation);

  // Shrinking lists ends with exactly the new lengths.
  back->SetChunks({c});
  back->SetBigVerts({});
  EXPECT_EQ(back->GetNumChunks(), 1u);
  EXPECT_EQ(back->GetNumBigVerts(), 0u);
  EXPECT_NO_THROW(WriteNifTreeToMemory(Ref<NiObject>(back)));
}

// Bytes of the written block that follow the MOPP code's "Offset": build type, code bytes.
std::vector<uint8_t> MoppTail(const Ref<bhkMoppBvTreeShape>& m) {
  const std::vector<uint8_t> b = WriteNifTreeToMemory(Ref<NiObject>(m));
  const NifFile f = ReadNifFileFromMemory(b.data(), b.size());
  return std::vector<uint8_t>(b.begin() + f.blockOffsets[0] + 40, b.begin() + f.footerOffset);
}

TEST(TypedApi, MoppCodeUsesTheClassicByteView) {
  Ref<bhkMoppBvTreeShape> m = new bhkMoppBvTreeShape;
  m->SetMoppOrigin({1, 2, 3});
  m->SetMoppScale(4);
  m->SetMoppCode({7, 8, 9});
  // Build-type slot 7, then 8 9 and the byte that followed before (the old build type 0).
  EXPECT_EQ(MoppTail(m), (std::vector<uint8_t>{7, 8, 9, 0}));
  // GetMoppCode returns only the code that was set, without the trailing byte.
  EXPECT_EQ(m->GetMoppCode(), (std::vector<uint8_t>{7, 8, 9}));
  EXPECT_EQ(m->GetMoppOrigin(), Vector3(1, 2, 3));
  EXPECT_EQ(m->GetMoppScale(), 4.0f);

  // The trailing byte stays through a longer and a shorter code, and an empty one.
  m->SetMoppCode({0x28, 0, 1, 0x27, 0, 2, 0xCD});
  m->SetMoppCode({0xCD, 0x28, 0x10});
  EXPECT_EQ(MoppTail(m), (std::vector<uint8_t>{0xCD, 0x28, 0x10, 0}));
  m->SetMoppCode({5});
  EXPECT_EQ(MoppTail(m), (std::vector<uint8_t>{5, 0}));
  // An empty code leaves just the trailing byte and reads back empty.
  m->SetMoppCode({});
  EXPECT_EQ(MoppTail(m), (std::vector<uint8_t>{0}));
  EXPECT_TRUE(m->GetMoppCode().empty());
}

// Builds the full collision chain under a fade node and checks that, after a write and a read,
// every link resolves to the read-back blocks, including both targets pointing back at the root.
TEST(TypedApi, CollisionChainLinksReadAndWrite) {
  Ref<BSFadeNode> root = new BSFadeNode;
  Ref<bhkCollisionObject> co = new bhkCollisionObject;
  Ref<bhkRigidBodyT> body = new bhkRigidBodyT;
  Ref<bhkMoppBvTreeShape> mopp = new bhkMoppBvTreeShape;
  Ref<bhkCompressedMeshShape> cms = new bhkCompressedMeshShape;
  Ref<bhkCompressedMeshShapeData> data = new bhkCompressedMeshShapeData;
  co->SetBody(body);
  body->SetShape(mopp);
  mopp->SetShape(cms);
  cms->SetData(data);
  // The shape's target is set here by hand; the collision object's target comes from
  // SetCollisionObject below.
  cms->SetTarget(root);
  root->SetCollisionObject(co);

  const std::vector<uint8_t> bytes = WriteNifTreeToMemory(Ref<NiObject>(root));
  auto r = DynamicCast<BSFadeNode>(ReadNifTreeFromMemory(bytes.data(), bytes.size()));
  ASSERT_TRUE(r);
  auto c = DynamicCast<bhkCollisionObject>(r->GetCollisionObject());
  ASSERT_TRUE(c);
  EXPECT_EQ(c->GetTarget().get(), r.get());
  auto b = DynamicCast<bhkRigidBody>(c->GetBody());
  ASSERT_TRUE(b);
  // The body keeps its concrete type bhkRigidBodyT, even though it is fetched as bhkRigidBody.
  EXPECT_EQ(b->GetType().GetTypeName(), "bhkRigidBodyT");
  auto m = DynamicCast<bhkMoppBvTreeShape>(b->GetShape());
  ASSERT_TRUE(m);
  auto s = DynamicCast<bhkCompressedMeshShape>(m->GetShape());
  ASSERT_TRUE(s);
  EXPECT_EQ(s->GetTarget().get(), r.get());
  EXPECT_TRUE(s->GetData());
}

}  // namespace
