// What WriteNifTree writes: which blocks, in which order, with which type and string tables.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "NifTestUtil.h"
#include "SharedFiles.h"
#include "nif/WriteOrder.h"

namespace {

using namespace nif;

NifFile Reread(const std::vector<uint8_t>& b) {
  return ReadNifFileFromMemory(b.data(), b.size());
}

std::vector<std::string> TypesInOrder(const NifFile& f) {
  std::vector<std::string> out;
  for (const auto& b : f.blocks) out.push_back(b->GetType().GetTypeName());
  return out;
}

// The string table entries of a file, in order.
std::vector<std::string> StringTable(const std::vector<uint8_t>& b, const NifFile& f) {
  std::vector<std::string> out;
  size_t p = f.stringsOffset;
  const uint32_t n = nif_test::Get32(b, p);
  p += 8;
  for (uint32_t k = 0; k < n; ++k) {
    const uint32_t len = nif_test::Get32(b, p);
    out.emplace_back(reinterpret_cast<const char*>(b.data() + p + 4), len);
    p += 4 + len;
  }
  return out;
}

// A mesh file: root node "Mesh" with an unused string and a duplicate in its table, a
// shape "Shape" (name index 3, the second "Shape") and a leftover node nothing reaches.
std::vector<uint8_t> MeshFile() {
  nif_test::RawNif raw;
  raw.typeNames = {"NiNode", "BSFadeNode"};
  raw.blockTypes = {1, 0, 0};
  raw.strings = {"Mesh", "Unused", "Shape", "Shape"};
  raw.blocks = {nif_test::NodeBytes(0, {2}), nif_test::NodeBytes(1, {}), nif_test::NodeBytes(3, {})};
  raw.roots = {0, 1};
  return nif_test::Assemble(raw);
}

TEST(WriterOrder, RootFileKeepsOrderAndStringTableAndDropsUnreachedBlocks) {
  const std::vector<uint8_t> mesh = MeshFile();
  const NifFile f = Reread(mesh);
  const std::vector<uint8_t> out = WriteNifTreeToMemory(f.root, f.info);
  const NifFile g = Reread(out);
  EXPECT_EQ(TypesInOrder(g), (std::vector<std::string>{"BSFadeNode", "NiNode"}));
  EXPECT_EQ(g.roots, (std::vector<int32_t>{0}));
  EXPECT_EQ(StringTable(out, g), (std::vector<std::string>{"Mesh", "Unused", "Shape", "Shape"}));
  // The shape keeps its index 3 (the duplicate), not the first "Shape".
  EXPECT_EQ(nif_test::Get32(out, g.blockOffsets[1]), 3u);
}

// Sets a ref field (and its count field, when given) to the targets.
void SetRefs(NiObject& o, const char* field, const std::vector<NiObject*>& targets,
             const char* count = nullptr) {
  detail::Record& r = o.MutableFields();
  const int fi = r.def->FieldIndex(field);
  ASSERT_GE(fi, 0) << field;
  if (count) r.SetScalar(r.def->FieldIndex(count), static_cast<int64_t>(targets.size()));
  r.Resize(fi, static_cast<uint32_t>(targets.size()));
  for (size_t k = 0; k < targets.size(); ++k) r.links[r.slots[fi].begin + k].ref = targets[k];
}

// A node before what it references (extra data, collision object, children), a Havok block after
// (the collision object after its body, down to the mesh data first), a shared block in its first
// place.
TEST(WriterOrder, BlocksInTheOrderTheRootReachesThem) {
  Ref<BSFadeNode> root = new BSFadeNode;
  Ref<NiObject> flags = CreateObject("BSXFlags");
  SetRefs(*root, "Extra Data List", {flags.get()}, "Num Extra Data List");
  Ref<bhkCollisionObject> co = new bhkCollisionObject;
  Ref<bhkRigidBody> body = new bhkRigidBody;
  Ref<bhkMoppBvTreeShape> mopp = new bhkMoppBvTreeShape;
  Ref<bhkCompressedMeshShape> cms = new bhkCompressedMeshShape;
  Ref<bhkCompressedMeshShapeData> data = new bhkCompressedMeshShapeData;
  cms->SetData(data);
  cms->SetTarget(root);
  mopp->SetShape(cms);
  body->SetShape(mopp);
  co->SetBody(body);
  root->SetCollisionObject(co);
  Ref<NiObject> shader = CreateObject("BSLightingShaderProperty");
  std::vector<Ref<NiObject>> shapes, datas;
  for (int k = 0; k < 2; ++k) {
    Ref<NiTriShape> shape = new NiTriShape;
    Ref<NiTriShapeData> d = new NiTriShapeData;
    shape->SetData(d);
    SetRefs(*shape, "Shader Property", {shader.get()});
    root->AddChild(Ref<NiAVObject>(shape));
    shapes.push_back(Ref<NiObject>(shape));
    datas.push_back(Ref<NiObject>(d));
  }

  const std::vector<NiObject*> want = {root.get(),     flags.get(),  data.get(),      cms.get(),
                                       mopp.get(),     body.get(),   co.get(),        shapes[0].get(),
                                       datas[0].get(), shader.get(), shapes[1].get(), datas[1].get()};
  EXPECT_EQ(detail::WriteOrder(root.get()), want);

  const std::vector<uint8_t> out = WriteNifTreeToMemory(Ref<NiObject>(root));
  const NifFile g = Reread(out);
  std::vector<std::string> types;
  for (const NiObject* o : want) types.push_back(o->GetType().GetTypeName());
  EXPECT_EQ(TypesInOrder(g), types);
  EXPECT_EQ(g.roots, (std::vector<int32_t>{0}));
  auto gcms = DynamicCast<bhkCompressedMeshShape>(g.blocks[3]);
  ASSERT_TRUE(gcms);
  EXPECT_EQ(gcms->GetTarget().get(), g.blocks[0].get());
  EXPECT_EQ(gcms->GetData().get(), g.blocks[2].get());
  // Both shapes name the shared property by its first place.
  for (const int shape : {7, 10})
    EXPECT_NE(g.blocks[shape]->Dump().find("Shader Property: #9 BSLightingShaderProperty"), std::string::npos)
        << g.blocks[shape]->Dump();
}

// Names the bodies a constraint joins.
void SetEntities(NiObject& constraint, NiObject* a, NiObject* b) {
  detail::Record& r = constraint.MutableFields();
  detail::Record& info = r.recs[r.slots[r.def->FieldIndex("Constraint Info")].begin];
  info.SetScalar(info.def->FieldIndex("Num Entities"), 2);
  info.links[info.slots[info.def->FieldIndex("Entity A")].begin].ptr.reset(a);
  info.links[info.slots[info.def->FieldIndex("Entity B")].begin].ptr.reset(b);
}

// A constraint reaches the bodies it joins only by ptr, yet comes after them: the body holding it
// at once, a body further on in the tree walked first (which may hold the same constraint too), a
// body outside the tree not at all.
TEST(WriterOrder, ConstraintsAfterTheBodiesTheyJoin) {
  Ref<BSFadeNode> root = new BSFadeNode;
  Ref<bhkRigidBody> outside = new bhkRigidBody;
  std::vector<Ref<NiNode>> nodes;
  std::vector<Ref<bhkCollisionObject>> cos;
  std::vector<Ref<bhkRigidBody>> bodies;
  std::vector<Ref<NiObject>> shapes, constraints;
  for (int k = 0; k < 2; ++k) {
    nodes.push_back(new NiNode);
    cos.push_back(new bhkCollisionObject);
    bodies.push_back(new bhkRigidBody);
    shapes.push_back(CreateObject("bhkCapsuleShape"));
    constraints.push_back(CreateObject(k == 0 ? "bhkRagdollConstraint" : "bhkLimitedHingeConstraint"));
    bodies[k]->SetShape(static_cast<bhkShape*>(shapes[k].get()));
    cos[k]->SetBody(bodies[k]);
    nodes[k]->SetCollisionObject(cos[k]);
    root->AddChild(Ref<NiAVObject>(nodes[k]));
  }
  SetRefs(*bodies[0], "Constraints", {constraints[0].get()}, "Num Constraints");
  SetRefs(*bodies[1], "Constraints", {constraints[1].get(), constraints[0].get()}, "Num Constraints");
  SetEntities(*constraints[0], bodies[0].get(), bodies[1].get());
  SetEntities(*constraints[1], bodies[1].get(), outside.get());

  const std::vector<NiObject*> want = {root.get(),           nodes[0].get(),       shapes[0].get(),
                                       bodies[0].get(),      shapes[1].get(),      bodies[1].get(),
                                       constraints[1].get(), constraints[0].get(), cos[0].get(),
                                       nodes[1].get(),       cos[1].get()};
  EXPECT_EQ(detail::WriteOrder(root.get()), want);

  const std::vector<uint8_t> out = WriteNifTreeToMemory(Ref<NiObject>(root));
  const NifFile g = Reread(out);
  ASSERT_EQ(g.blocks.size(), want.size());
  EXPECT_NE(g.blocks[7]->Dump().find("Entity A: #3 bhkRigidBody\n    Entity B: #5 bhkRigidBody"),
            std::string::npos)
      << g.blocks[7]->Dump();
  EXPECT_NE(g.blocks[6]->Dump().find("Entity A: #5 bhkRigidBody\n    Entity B: none"), std::string::npos)
      << g.blocks[6]->Dump();
  // Read back, the file is in that order already.
  EXPECT_TRUE(WriteNifTreeToMemory(g.root) == out);
}

// Refs inside nested records count where their field stands: a sequence's controlled blocks come
// before its text keys.
TEST(WriterOrder, RefsInNestedRecordsInFieldOrder) {
  Ref<NiObject> sequence = CreateObject("NiControllerSequence");
  Ref<NiObject> interpolator = CreateObject("NiTransformInterpolator");
  Ref<NiObject> keys = CreateObject("NiTextKeyExtraData");
  detail::Record& r = sequence->MutableFields();
  const int blocks = r.def->FieldIndex("Controlled Blocks");
  r.SetScalar(r.def->FieldIndex("Num Controlled Blocks"), 1);
  r.Resize(blocks, 1);
  detail::Record& block = r.recs[r.slots[blocks].begin];
  block.links[block.slots[block.def->FieldIndex("Interpolator")].begin].ref = interpolator.get();
  SetRefs(*sequence, "Text Keys", {keys.get()});

  EXPECT_EQ(detail::WriteOrder(sequence.get()),
            (std::vector<NiObject*>{sequence.get(), interpolator.get(), keys.get()}));
  const NifFile g = Reread(WriteNifTreeToMemory(sequence));
  EXPECT_EQ(TypesInOrder(g), (std::vector<std::string>{"NiControllerSequence", "NiTransformInterpolator",
                                                       "NiTextKeyExtraData"}));
}

TEST(WriterOrder, WrapperAndBlocksOfOtherFilesInWalkOrderWithTheirStringsAppended) {
  const std::vector<uint8_t> mesh = MeshFile();
  const NifFile m = Reread(mesh);
  // A template: fade node with the collision chain, strings of its own.
  Ref<BSFadeNode> troot = new BSFadeNode;
  troot->SetName("Template");
  Ref<bhkCollisionObject> co = new bhkCollisionObject;
  Ref<bhkRigidBody> body = new bhkRigidBody;
  co->SetBody(body);
  troot->SetCollisionObject(co);
  const std::vector<uint8_t> tbytes = WriteNifTreeToMemory(Ref<NiObject>(troot));
  const NifFile t = Reread(tbytes);
  auto tco = DynamicCast<bhkCollisionObject>(DynamicCast<NiNode>(t.root)->GetCollisionObject());
  ASSERT_TRUE(tco);
  tco->SetTarget(nullptr);

  // Wrap the mesh's shape node in a new root, hang the template chain on it, rename one.
  Ref<NiNode> wrapper = new NiNode;
  wrapper->SetCollisionObject(tco);
  auto shape = DynamicCast<NiAVObject>(m.blocks[2]);
  wrapper->AddChild(shape);
  shape->SetName("Renamed");
  const std::vector<uint8_t> out = WriteNifTreeToMemory(Ref<NiObject>(wrapper));
  const NifFile g = Reread(out);
  EXPECT_EQ(TypesInOrder(g),
            (std::vector<std::string>{"NiNode", "bhkRigidBody", "bhkCollisionObject", "NiNode"}));
  EXPECT_EQ(StringTable(out, g), (std::vector<std::string>{"Mesh", "Unused", "Shape", "Shape", "Renamed"}));
  auto root = DynamicCast<NiNode>(g.root);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->GetBlockIndex(), 0);
  EXPECT_EQ(root->GetChildren()[0]->GetName(), "Renamed");
  EXPECT_EQ(root->GetCollisionObject()->GetTarget().get(), root.get());
  // Block types listed in order of first use.
  EXPECT_EQ(nif_test::Get32(out, g.typeNamesOffset + 2), 6u);  // "NiNode"
}

TEST(WriterOrder, TreeMadeInMemoryGetsStringsInFirstUseOrderAndDanglingPtrsBecomeNone) {
  Ref<NiNode> root = new NiNode;
  root->SetName("B");
  Ref<NiNode> a = new NiNode, b = new NiNode;
  a->SetName("A");
  b->SetName("B");
  root->AddChild(Ref<NiAVObject>(a));
  root->AddChild(Ref<NiAVObject>(b));
  Ref<bhkCollisionObject> co = new bhkCollisionObject;
  a->SetCollisionObject(co);
  Ref<NiNode> elsewhere = new NiNode;
  co->SetTarget(elsewhere);  // a ptr to a block that is not written

  const std::vector<uint8_t> out = WriteNifTreeToMemory(Ref<NiObject>(root));
  const NifFile g = Reread(out);
  EXPECT_EQ(StringTable(out, g), (std::vector<std::string>{"B", "A"}));
  EXPECT_EQ(TypesInOrder(g), (std::vector<std::string>{"NiNode", "NiNode", "bhkCollisionObject", "NiNode"}));
  EXPECT_FALSE(DynamicCast<NiCollisionObject>(g.blocks[2])->GetTarget());
}

// The conversion's use on real files: a template's collision chain, refilled and hung on a
// mesh root, is written where the root reaches it: after the root's extra data, before its
// children.
TEST(WriterOrder, TemplateChainOnARealMesh) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms/sdp_platformstairs.nif");
  const std::string meshPath = tess_test::sharedPath("nif/samples/le-other/cf__camp_guidehazard01.nif");
  const NifFile mesh = ReadNifFile(meshPath);
  const NifFile templ = ReadNifFile(tess_test::sharedPath("nif/samples/le-cms/sdp_platformstairs.nif"));

  auto troot = DynamicCast<BSFadeNode>(templ.root);
  ASSERT_TRUE(troot);
  auto co = DynamicCast<bhkCollisionObject>(troot->GetCollisionObject());
  ASSERT_TRUE(co);
  auto body = DynamicCast<bhkRigidBody>(co->GetBody());
  ASSERT_TRUE(body);
  auto mopp = DynamicCast<bhkMoppBvTreeShape>(body->GetShape());
  ASSERT_TRUE(mopp);
  auto cms = DynamicCast<bhkCompressedMeshShape>(mopp->GetShape());
  ASSERT_TRUE(cms);
  auto data = cms->GetData();
  ASSERT_TRUE(data);

  std::vector<Vector4> verts = data->GetBigVerts();
  data->SetNumBigVerts(1);
  verts.resize(1);
  verts[0] = Vector4(1, 2, 3, 999.99994f);
  data->SetBigVerts(verts);
  std::vector<bhkCMSDChunk> chunks = data->GetChunks();
  chunks.resize(1);
  data->SetChunks(chunks);
  mopp->SetMoppCode({0xCD, 0x28, 0x00});

  auto root = DynamicCast<NiNode>(mesh.root);
  ASSERT_TRUE(root);
  cms->SetTarget(root);
  co->SetTarget(nullptr);
  root->SetCollisionObject(co);

  const std::vector<uint8_t> out = WriteNifTreeToMemory(Ref<NiObject>(root), NifInfo(VER_20_2_0_7, 12, 83));
  const NifFile g = Reread(out);
  EXPECT_EQ(TypesInOrder(mesh),
            (std::vector<std::string>{"BSFadeNode", "BSXFlags", "NiTextKeyExtraData", "BSValueNode"}));
  EXPECT_EQ(TypesInOrder(g), (std::vector<std::string>{"BSFadeNode", "BSXFlags", "NiTextKeyExtraData",
                                                       "bhkCompressedMeshShapeData", "bhkCompressedMeshShape",
                                                       "bhkMoppBvTreeShape", "bhkRigidBody",
                                                       "bhkCollisionObject", "BSValueNode"}));
  const std::vector<std::string> meshTable = StringTable(nif_test::ReadBytes(meshPath), mesh);
  const std::vector<std::string> outTable = StringTable(out, g);
  ASSERT_GE(outTable.size(), meshTable.size());
  EXPECT_TRUE(std::equal(meshTable.begin(), meshTable.end(), outTable.begin()));

  auto groot = DynamicCast<NiNode>(g.root);
  auto gco = DynamicCast<bhkCollisionObject>(groot->GetCollisionObject());
  ASSERT_TRUE(gco);
  EXPECT_EQ(gco->GetTarget().get(), groot.get());
  auto gmopp = DynamicCast<bhkMoppBvTreeShape>(gco->GetBody()->GetShape());
  ASSERT_TRUE(gmopp);
  EXPECT_EQ(gmopp->GetMoppCode(), (std::vector<uint8_t>{0xCD, 0x28, 0x00}));
  auto gcms = DynamicCast<bhkCompressedMeshShape>(gmopp->GetShape());
  EXPECT_EQ(gcms->GetTarget().get(), groot.get());
  EXPECT_EQ(gcms->GetData()->GetBigVerts(), verts);
  EXPECT_EQ(gcms->GetData()->GetNumChunks(), 1u);
}

TEST(WriterOrder, HeaderTextsAndRefusals) {
  Ref<NiNode> root = new NiNode;
  NifInfo info;
  info.creator = "someone";
  info.exportInfo2 = "export";
  const std::vector<uint8_t> out = WriteNifTreeToMemory(Ref<NiObject>(root), info);
  NifInfo back;
  ReadNifTreeFromMemory(out.data(), out.size(), &back);
  EXPECT_EQ(back.creator, "someone");
  EXPECT_EQ(back.exportInfo1, "");
  EXPECT_EQ(back.exportInfo2, "export");

  const NifInfo others[] = {NifInfo(0x14020007, 12, 100), NifInfo(0x14020007, 11, 83),
                            NifInfo(0x14000005, 12, 83)};
  for (const NifInfo& o : others)
    EXPECT_NE(nif_test::ErrorOf([&] { WriteNifTreeToMemory(Ref<NiObject>(root), o); }).find("supported is"),
              std::string::npos);
  info.creator.assign(300, 'x');
  EXPECT_NE(nif_test::ErrorOf([&] { WriteNifTreeToMemory(Ref<NiObject>(root), info); }), "");
  EXPECT_NE(nif_test::ErrorOf([&] { WriteNifTreeToMemory(nullptr); }), "");

  // A write that cannot happen leaves nothing behind and says so.
  const std::string bad = ::testing::TempDir() + "/no-such-folder/out.nif";
  EXPECT_NE(nif_test::ErrorOf([&] { WriteNifTree(bad, Ref<NiObject>(root)); }).find("cannot write"),
            std::string::npos);

  // A cycle made through the generic fields is refused instead of looping.
  Ref<NiNode> child = new NiNode;
  root->AddChild(Ref<NiAVObject>(child));
  auto& rec = child->MutableFields();
  const int fi = rec.def->FieldIndex("Children");
  rec.Resize(fi, 1);
  rec.SetScalar(rec.def->FieldIndex("Num Children"), 1);
  rec.links[rec.slots[fi].begin].ref = root.get();
  EXPECT_NE(nif_test::ErrorOf([&] { WriteNifTreeToMemory(Ref<NiObject>(root)); }).find("reference cycle"),
            std::string::npos);
  rec.links[rec.slots[fi].begin].ref = nullptr;  // let the tree go
}

}  // namespace
