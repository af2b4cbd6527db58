// The conversion driver over files made in the tests, with a stand-in for the collision data
// generation so that every path of the driver is reached quickly.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <string>
#include <vector>

#include "ConversionFixtures.h"
#include "BytesRead.h"
#include "SharedFiles.h"
#include "TempDir.h"

namespace {

using namespace conv_test;
using namespace Vennatrope;
using nif::Ref;

// Four vertices and four faces that close a tetrahedron. The first test checks that the build
// receives exactly these four triangles.
const char kObj[] = "v 0 0 0\nv 100 0 0\nv 0 100 0\nv 0 0 100\nf 1 2 3\nf 1 3 4\nf 1 4 2\nf 2 4 3\n";

// Returns a node's direct children's names in order, so tests can see which children a conversion
// kept and in what order.
std::vector<std::string> childNames(const Ref<nif::NiNode>& node) {
  std::vector<std::string> names;
  for (const Ref<nif::NiAVObject>& child : node->GetChildren()) names.push_back(child->GetName());
  return names;
}

// The three files a conversion reads, each of which can be the bad one.
enum Role { SOURCE, TEMPLATE, DESTINATION };
// Loops visit the roles in this order. facts() and the table of closing lines further down are
// indexed by the enum value, so the enum, this array and those tables must stay in step.
constexpr Role kRoles[] = {SOURCE, TEMPLATE, DESTINATION};

struct RoleFacts {
  const char* name;     // for the test's trace
  const char* logName;  // as the reason line names the file
  int32_t result;       // what the conversion returns when this file is bad
};

// Indexed by Role: row 0 is SOURCE, row 1 TEMPLATE, row 2 DESTINATION, and a new role needs its
// row at the matching position. The result column is what addCollision must return when the file
// in that role is the bad one.
const RoleFacts& facts(Role role) {
  static const RoleFacts table[] = {
      {"source", "the collision source", ADD_COLLISION_NO_GEOMETRY},
      {"template", "the template", ADD_COLLISION_BAD_TEMPLATE},
      {"destination", "the mesh", ADD_COLLISION_BAD_DESTINATION},
  };
  return table[role];
}

// Sets the name and returns the same object, so a node can be named inline inside the makeNode
// lists.
Ref<nif::NiAVObject> named(Ref<nif::NiAVObject> object, const std::string& name) {
  object->SetName(name);
  return object;
}

class AddCollision : public testing::Test {
 protected:
  // Every test starts with an empty log and a fresh fake build. buildCollision is pointed at
  // fakeBuild, so no real collision data is generated. The template and the OBJ source are written
  // anew into this test's temporary directory.
  void SetUp() override {
    gLog.clear();
    gFake = FakeBuild();
    m_engine.buildCollision = fakeBuild;
    m_templ = writeNif(m_dir.file("template.nif"), makeTemplate(makeChain()));
    m_obj = m_dir.file("source.obj");
    tess_test::writeFile(m_obj, kObj);
  }

  // Root with shapes, two old collision nodes between them and an old collision object.
  std::string writeMesh(const std::string& name) {
    // The children come in the order first, rc1, second, rc2, third. A conversion that drops both
    // RootCollisionNodes leaves first, second, third, which the tests check. The nested "second"
    // node shows that an ordinary child node is kept whole.
    Ref<nif::NiNode> root = makeNode({
        boxShape("first", 5.0f),
        named(makeNode({boxShape("old collision", 50.0f)}, new nif::RootCollisionNode), "rc1"),
        named(makeNode({boxShape("inner", 2.0f)}), "second"),
        named(makeNode({}, new nif::RootCollisionNode), "rc2"),
        boxShape("third", 1.0f, {3, 3, 3}),
    });
    root->SetName("mesh root");
    // This old collision object carries its own rigid body. After a conversion, only the
    // template's body may remain in the file.
    Ref<nif::bhkCollisionObject> old = new nif::bhkCollisionObject;
    old->SetBody(new nif::bhkRigidBody);
    root->SetCollisionObject(old.get());
    return writeNif(m_dir.file(name), root);
  }

  // The lines are logged as source, template, destination. addCollision takes its arguments in a
  // different order, with the destination second.
  Calls pathLines(const std::string& source, const std::string& destination, const std::string& templ) {
    return {
        {0, "CollSource:  " + source}, {0, "CollTemplate:  " + templ}, {0, "Destination:  " + destination}};
  }

  tess_test::TempDir m_dir{"addcollision"};
  TestEngine m_engine;
  std::string m_templ, m_obj;
};

// The happy path. The log holds only the path lines, the OBJ line and the root line.
// getUserMessages gives the same texts in the same order. The fake build runs once, with the
// tetrahedron's four triangles.
TEST_F(AddCollision, WritesTheMeshWithTheTemplatesChainInPlaceOfTheOldCollision) {
  const std::string mesh = writeMesh("mesh.nif");
  ASSERT_EQ(m_engine.addCollision(m_obj, mesh, m_templ), ADD_COLLISION_OK);

  Calls expected = pathLines(m_obj, mesh, m_templ);
  expected.push_back({0, "Getting geometry from OBJ."});
  expected.push_back({0, "target root is NiNode."});
  EXPECT_EQ(gLog, expected);
  std::vector<std::string> texts;
  for (const Call& c : expected) texts.push_back(c.second);
  EXPECT_EQ(m_engine.getUserMessages(), texts);
  EXPECT_EQ(gFake.calls, 1);
  ASSERT_EQ(gFake.seen.size(), 1u);
  EXPECT_EQ(gFake.seen[0].m_triangles.getSize(), 4);

  const nif::NifFile file = nif::ReadNifFile(mesh);
  EXPECT_EQ(file.info.version, nif::VER_20_2_0_7);
  EXPECT_EQ(file.info.userVersion, 12u);
  EXPECT_EQ(file.info.userVersion2, 83u);
  const Ref<nif::NiNode> root = nif::DynamicCast<nif::NiNode>(file.root);
  ASSERT_TRUE(root);
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"first", "second", "third"}));
  const Chain chain = chainOf(root);
  ASSERT_TRUE(chain.data);
  // Both the collision object and the shape chain must point back at the mesh root, not at the
  // template's root.
  EXPECT_EQ(chain.collision->GetTarget().get(), root.get());
  EXPECT_EQ(chain.shape->GetTarget().get(), root.get());
  EXPECT_EQ(chain.data->GetNumChunks(), 2u);
  EXPECT_EQ(chain.data->GetChunks()[0].unknownShort1, 0xFFFF);
  EXPECT_EQ(chain.data->GetNumBigTris(), 1u);
  // Only what the root reaches is written: neither the template's own mesh nor the old collision.
  for (const Ref<nif::NiObject>& block : file.blocks) {
    EXPECT_NE(block->GetType().GetTypeName(), "RootCollisionNode");
    if (Ref<nif::NiObjectNET> named = nif::DynamicCast<nif::NiObjectNET>(block)) {
      EXPECT_NE(named->GetName(), "template mesh");
      EXPECT_NE(named->GetName(), "old collision");
    }
  }
  // Exactly one rigid body: the old collision's body is gone and the template's chain supplies the
  // only one.
  EXPECT_EQ(std::count_if(file.blocks.begin(), file.blocks.end(),
                          [](const Ref<nif::NiObject>& b) { return nif::DynamicCast<nif::bhkRigidBody>(b); }),
            1);
}

// Three roots are tried. A lone NiTriShape is wrapped in a new NiNode. A BSFadeNode stays the root
// with its own type. A NiTriStrips root is refused, and its file is left byte for byte.
TEST_F(AddCollision, DestinationRootKinds) {
  const Ref<nif::NiTriShape> lone = boxShape("lone", 3.0f);
  lone->SetLocalTranslation({1, 2, 3});
  const std::string loneMesh = writeNif(m_dir.file("lone.nif"), lone);
  const std::string fadeMesh =
      writeNif(m_dir.file("fade.nif"), makeNode({boxShape("a", 1.0f)}, new nif::BSFadeNode));
  const std::string stripsMesh = writeNif(m_dir.file("strips.nif"), nif::CreateObject("NiTriStrips"));

  struct Case {
    const char* name;
    std::string mesh;
    int32_t result;
    Calls tail;
    const char* rootType;
  };
  const Case cases[] = {
      {"lone NiTriShape", loneMesh, ADD_COLLISION_OK, {{0, "target root is NiTriShape."}}, "NiNode"},
      {"BSFadeNode", fadeMesh, ADD_COLLISION_OK, {{0, "target root is NiNode."}}, "BSFadeNode"},
      {"NiTriStrips",
       stripsMesh,
       ADD_COLLISION_BAD_DESTINATION,
       {{1, "target root has unhandled type: NiTriStrips"},
        {2, "Reading the mesh '" + stripsMesh +
                "' failed: its root is a NiTriStrips, not a NiNode or a NiTriShape"},
        {2, "Can't open '" + stripsMesh + "' as template"}},
       nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    // The bytes are taken before the run, so a failing case can prove the file was not touched.
    const std::string before = fileBytes(c.mesh);
    EXPECT_EQ(m_engine.addCollision(m_obj, c.mesh, m_templ), c.result);
    Calls expected = pathLines(m_obj, c.mesh, m_templ);
    expected.push_back({0, "Getting geometry from OBJ."});
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(gLog, expected);
    // A null rootType marks the refused case. Only the unchanged bytes are checked there, since
    // there is no tree to inspect.
    if (!c.rootType) {
      EXPECT_EQ(fileBytes(c.mesh), before);
      continue;
    }
    const Ref<nif::NiNode> root = nif::DynamicCast<nif::NiNode>(nif::ReadNifTree(c.mesh));
    ASSERT_TRUE(root);
    EXPECT_EQ(root->GetType().GetTypeName(), c.rootType);
    EXPECT_TRUE(chainOf(root).data);
  }
  // The lone shape hangs under the new root with its own transform.
  const Ref<nif::NiNode> root = nif::DynamicCast<nif::NiNode>(nif::ReadNifTree(loneMesh));
  ASSERT_EQ(childNames(root), std::vector<std::string>{"lone"});
  // The lone shape was placed at (1, 2, 3). z = 3 shows the translation stayed on the shape and
  // was not moved onto the new root.
  EXPECT_EQ(root->GetChildren()[0]->GetLocalTranslation().z, 3.0f);
}

// The cases show that the kind is read from the single character three places from the end, in
// either letter case. "source.NIF" gives N and reads as NIF. "source.Obj" gives O and reads as
// OBJ. "source.3ds" gives 3 and is refused as 3DS. "source.stl" gives s and matches nothing. "ab"
// has no such character. The 3DS and STL files hold OBJ text, so only the name decides.
TEST_F(AddCollision, SourceKindComesFromTheThirdCharacterFromTheEnd) {
  const std::string nifSource =
      writeNif(m_dir.file("source.NIF"), makeNode({boxShape("a", 1.0f), boxShape("b", 1.0f, {5, 0, 0})}));
  const std::string objSource = m_dir.file("source.Obj");
  tess_test::writeFile(objSource, kObj);
  const std::string model3ds = m_dir.file("source.3ds");
  tess_test::writeFile(model3ds, kObj);
  const std::string stl = m_dir.file("source.stl");
  tess_test::writeFile(stl, kObj);
  const std::string stripsSource = writeNif(m_dir.file("strips.nif"), nif::CreateObject("NiTriStrips"));
  const auto notRead = [](const std::string& path) {
    return Call{2, "Reading the collision source '" + path +
                       "' failed: 3DS files are not read; give the collision as a NIF or an OBJ file"};
  };
  const auto noKind = [](const std::string& path) {
    return Call{
        2, "Reading the collision source '" + path +
               "' failed: its name ends in neither \"nif\" nor \"obj\": only NIF and OBJ files are read"};
  };

  struct Case {
    std::string source;
    int32_t result;
    Calls tail;
    size_t geometries;
  };
  // The geometries column is the number of geometries the fake build receives. The two-box NIF
  // gives two, the OBJ gives one, and every refused source gives none.
  const Case cases[] = {
      {nifSource,
       ADD_COLLISION_OK,
       {{0, "Getting geometry from NIF."}, {0, "collSource root is NiNode."}, {0, "target root is NiNode."}},
       2},
      {objSource, ADD_COLLISION_OK, {{0, "Getting geometry from OBJ."}, {0, "target root is NiNode."}}, 1},
      {stripsSource,
       ADD_COLLISION_NO_GEOMETRY,
       {{0, "Getting geometry from NIF."},
        {1, "collSource root has unhandled type: NiTriStrips"},
        {2, "Reading the collision source '" + stripsSource +
                "' failed: its root is a NiTriStrips, not a NiNode or a NiTriShape"},
        {2, "Can't get geometry from input file."}},
       0},
      {model3ds,
       ADD_COLLISION_NO_GEOMETRY,
       {{0, "Getting geometry from 3DS."}, notRead(model3ds), {2, "Can't get geometry from input file."}},
       0},
      {stl, ADD_COLLISION_NO_GEOMETRY, {noKind(stl), {2, "Can't get geometry from input file."}}, 0},
      {"ab", ADD_COLLISION_NO_GEOMETRY, {noKind("ab"), {2, "Can't get geometry from input file."}}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    gLog.clear();
    gFake = FakeBuild();
    const std::string mesh = writeMesh("mesh.nif");
    const std::string before = fileBytes(mesh);
    EXPECT_EQ(m_engine.addCollision(c.source, mesh, m_templ), c.result);
    Calls expected = pathLines(c.source, mesh, m_templ);
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(gLog, expected);
    EXPECT_EQ(gFake.seen.size(), c.geometries);
    // Only refused runs compare bytes, because a successful run rewrites the mesh.
    if (c.result != ADD_COLLISION_OK) {
      EXPECT_EQ(fileBytes(mesh), before);
    }
  }
}

// The checks run in the order geometry, then template, then destination. A bad template is
// reported even when the mesh is bad too, and an empty source is reported ahead of both.
TEST_F(AddCollision, TemplateProblemsAndTheOrderOfChecks) {
  const std::string plainRoot = writeNif(m_dir.file("plain.nif"), makeNode({boxShape("a", 1.0f)}));
  const std::string noCollision =
      writeNif(m_dir.file("nocollision.nif"), makeNode({boxShape("a", 1.0f)}, new nif::BSFadeNode));
  const std::string badMesh = writeNif(m_dir.file("strips.nif"), nif::CreateObject("NiTriStrips"));
  const std::string mesh = writeMesh("mesh.nif");
  const std::string emptyObj = m_dir.file("empty.obj");
  tess_test::writeFile(emptyObj, "");

  struct Case {
    const char* name;
    std::string source, destination, templ;
    int32_t result;
    Call last;
  };
  const Case cases[] = {
      {"NiNode root",
       m_obj,
       mesh,
       plainRoot,
       ADD_COLLISION_BAD_TEMPLATE,
       {2, "Can't open '" + plainRoot + "' as template"}},
      {"no collision object",
       m_obj,
       mesh,
       noCollision,
       ADD_COLLISION_BAD_TEMPLATE,
       {2, "Template has no bhkCollisionObject."}},
      {"template before destination",
       m_obj,
       badMesh,
       plainRoot,
       ADD_COLLISION_BAD_TEMPLATE,
       {2, "Can't open '" + plainRoot + "' as template"}},
      {"geometry before template",
       emptyObj,
       badMesh,
       plainRoot,
       ADD_COLLISION_NO_GEOMETRY,
       {2, "Can't get geometry from input file."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    const std::string before = fileBytes(c.destination);
    EXPECT_EQ(m_engine.addCollision(c.source, c.destination, c.templ), c.result);
    ASSERT_FALSE(gLog.empty());
    EXPECT_EQ(gLog.back(), c.last);
    EXPECT_EQ(fileBytes(c.destination), before);
    // Nothing after the failing check is read: no destination root line.
    for (const Call& line : gLog) EXPECT_EQ(line.second.find("target root"), std::string::npos);
  }
}

// Every failure says why and whose file it was, before the closing line that the conversion has
// always logged; the mesh stays as it was.
TEST_F(AddCollision, EveryFailureSaysWhyAndWhoseFileItWas) {
  const std::string mesh = writeMesh("mesh.nif");
  const auto file = [this](const std::string& name, const std::string& text) {
    tess_test::writeFile(m_dir.file(name), text);
    return m_dir.file(name);
  };
  // Three vertex lines, so only vertex numbers 1 to 3 name a vertex.
  const std::string three = "v 0 0 0\nv 100 0 0\nv 0 100 0\n";
  const std::string emptyObj = file("empty.obj", ""), blankObj = file("blank.obj", " \n\t\n");
  const std::string pointsObj = file("points.obj", three);
  const std::string droppedObj = file("dropped.obj", three + "f 0 1 2\nf -4 -2 -3\nf 1 x 3\nf 4 5 6\n");
  const std::string lettersObj = file("letters.obj", "v abc def ghi\n" + three + "f 2 3 4\n");
  const std::string noZObj = file("noz.obj", three + "v 0 0\nf 1 2 3\n");
  const std::string model3ds = file("model.3ds", three + "f 1 2 3\n");
  // A NIF without an extension, and a FIFO under such a name: neither is opened.
  const std::string noExtension = writeNif(m_dir.file("boxes"), makeNode({boxShape("a", 1.0f)}));
  const std::string fifo = m_dir.file("pipe");
  // Opening a FIFO for reading blocks until a writer appears, so a driver that opened this one
  // would hang the test. The expected lines show it is refused by its name alone.
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string stripsNif = writeNif(m_dir.file("strips.nif"), nif::CreateObject("NiTriStrips"));
  const std::string missing = m_dir.file("missing.nif");
  const std::string garbage = file("garbage.nif", "no NIF at all\n");
  const std::string fifoNif = m_dir.file("pipe.nif");
  // This FIFO has the "nif" ending, so its name passes. As the mesh, it is refused by its file
  // type instead.
  ASSERT_EQ(::mkfifo(fifoNif.c_str(), 0600), 0);
  const std::string plainTemplate = writeNif(m_dir.file("plain.nif"), makeNode({boxShape("a", 1.0f)}));
  const std::string leafTemplate = writeNif(
      m_dir.file("leaf.nif"),
      makeNode({boxShape("a", 1.0f)}, nif::DynamicCast<nif::NiNode>(nif::CreateObject("BSLeafAnimNode"))));
  const std::string bareTemplate =
      writeNif(m_dir.file("bare.nif"), makeNode({boxShape("a", 1.0f)}, new nif::BSFadeNode));

  const std::string noGeometry = "Can't get geometry from input file.";
  const auto source = [](const std::string& path, const std::string& reason) {
    return Call{2, "Reading the collision source '" + path + "' failed: " + reason};
  };
  // A template or mesh failure logs its reason and then the driver's closing line. The closing
  // line names the file "as template" in both roles.
  const auto templ = [](const std::string& path, const std::string& reason) {
    return Calls{{2, "Reading the template '" + path + "' failed: " + reason},
                 {2, "Can't open '" + path + "' as template"}};
  };
  const auto destination = [](const std::string& path, const std::string& reason) {
    return Calls{{2, "Reading the mesh '" + path + "' failed: " + reason},
                 {2, "Can't open '" + path + "' as template"}};
  };
  const Call fromObj{0, "Getting geometry from OBJ."}, fromNif{0, "Getting geometry from NIF."};
  const std::string notNif =
      "not a NIF file: header line \"no NIF at all\"; supported is Skyrim LE NIF 20.2.0.7, user version 12, "
      "BS "
      "version 83";
  const std::string fifoReason = "it is a FIFO (named pipe), not a regular file";
  const std::string templateNeeds = "; a template needs a BSFadeNode root with a bhkCollisionObject";
  const std::string noKind = "its name ends in neither \"nif\" nor \"obj\": only NIF and OBJ files are read";

  struct Case {
    const char* name;
    std::string source, destination, templ;
    int32_t result;
    Calls tail;  // after the three path lines
  };
  const Case cases[] = {
      {"empty OBJ",
       emptyObj,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {fromObj, source(emptyObj, "the file is empty"), {2, noGeometry}}},
      {"OBJ of blanks",
       blankObj,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {fromObj,
        source(blankObj,
               "it holds no vertex or face line (a line starting \"v \" or \"f \"): it is no OBJ text with "
               "geometry"),
        {2, noGeometry}}},
      {"OBJ of vertices only",
       pointsObj,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {fromObj,
        source(pointsObj,
               "it holds 3 vertex lines but no face line (a line starting \"f \"), so no triangle"),
        {2, noGeometry}}},
      {"OBJ whose faces are all dropped",
       droppedObj,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {fromObj,
        source(
            droppedObj,
            "none of its 4 faces could be used: 1 with a corner that is not a number, 1 with a corner of 0 "
            "(vertex numbers start at 1), 2 with a corner that names no vertex listed before it; the first "
            "at line 4"),
        {2, noGeometry}}},
      {"OBJ vertex of letters",
       lettersObj,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {fromObj,
        {2, "OBJ line 1 is a vertex line without three numbers (x y z) that can be read."},
        {2, noGeometry}}},
      {"OBJ vertex without z",
       noZObj,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {fromObj,
        {2, "OBJ line 4 is a vertex line without three numbers (x y z) that can be read."},
        {2, noGeometry}}},
      {"3DS source",
       model3ds,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {{0, "Getting geometry from 3DS."},
        source(model3ds, "3DS files are not read; give the collision as a NIF or an OBJ file"),
        {2, noGeometry}}},
      {"NIF without extension",
       noExtension,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {source(noExtension, noKind), {2, noGeometry}}},
      {"FIFO without extension",
       fifo,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {source(fifo, noKind), {2, noGeometry}}},
      {"missing NIF source",
       missing,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {fromNif, source(missing, "No such file or directory"), {2, noGeometry}}},
      {"NIF source of strips",
       stripsNif,
       mesh,
       m_templ,
       ADD_COLLISION_NO_GEOMETRY,
       {fromNif,
        {1, "collSource root has unhandled type: NiTriStrips"},
        source(stripsNif, "its root is a NiTriStrips, not a NiNode or a NiTriShape"),
        {2, noGeometry}}},
      {"template with a NiNode root", m_obj, mesh, plainTemplate, ADD_COLLISION_BAD_TEMPLATE,
       templ(plainTemplate, "its root is a NiNode" + templateNeeds)},
      {"template with a BSLeafAnimNode root", m_obj, mesh, leafTemplate, ADD_COLLISION_BAD_TEMPLATE,
       templ(leafTemplate, "its root is a BSLeafAnimNode" + templateNeeds)},
      {"template without collision object",
       m_obj,
       mesh,
       bareTemplate,
       ADD_COLLISION_BAD_TEMPLATE,
       {{2, "Template has no bhkCollisionObject."}}},
      {"missing template", m_obj, mesh, missing, ADD_COLLISION_BAD_TEMPLATE,
       templ(missing, "No such file or directory")},
      {"template that is no NIF", m_obj, mesh, garbage, ADD_COLLISION_BAD_TEMPLATE, templ(garbage, notNif)},
      {"missing mesh", m_obj, missing, m_templ, ADD_COLLISION_BAD_DESTINATION,
       destination(missing, "No such file or directory")},
      {"mesh that is no NIF", m_obj, garbage, m_templ, ADD_COLLISION_BAD_DESTINATION,
       destination(garbage, notNif)},
      {"mesh that is a FIFO", m_obj, fifoNif, m_templ, ADD_COLLISION_BAD_DESTINATION,
       destination(fifoNif, fifoReason)},
      {"mesh of strips",
       m_obj,
       stripsNif,
       m_templ,
       ADD_COLLISION_BAD_DESTINATION,
       {{1, "target root has unhandled type: NiTriStrips"},
        {2, "Reading the mesh '" + stripsNif +
                "' failed: its root is a NiTriStrips, not a NiNode or a NiTriShape"},
        {2, "Can't open '" + stripsNif + "' as template"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    const std::string before = fileBytes(c.destination);
    EXPECT_EQ(m_engine.addCollision(c.source, c.destination, c.templ), c.result);
    Calls expected = pathLines(c.source, c.destination, c.templ);
    // Only cases with the usual OBJ source log the OBJ reader's opening line before a later check
    // fails.
    if (c.source == m_obj) expected.push_back(fromObj);
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(gLog, expected);
    // Whatever fails, the mesh's bytes are exactly as before.
    EXPECT_EQ(fileBytes(c.destination), before);
  }
}

// A mesh that cannot be written is refused before anything is read or built; one with a second
// name is written in place, so that both names see the new mesh.
TEST_F(AddCollision, TheMeshIsCheckedBeforeTheWorkAndKeepsItsHardLinks) {
  // A read-only mesh is refused with WRITE_FAILED before any build: the fake's call count stays 0
  // and the bytes do not change.
  const std::string readOnly = writeMesh("readonly.nif");
  ::chmod(readOnly.c_str(), 0444);
  const std::string before = fileBytes(readOnly);
  EXPECT_EQ(m_engine.addCollision(m_obj, readOnly, m_templ), ADD_COLLISION_WRITE_FAILED);
  Calls expected = pathLines(m_obj, readOnly, m_templ);
  expected.push_back(
      {2, "Can't write '" + readOnly +
              "': the file is read-only; give it write permission first. The file was not changed."});
  EXPECT_EQ(gLog, expected);
  EXPECT_EQ(gFake.calls, 0);
  EXPECT_EQ(fileBytes(readOnly), before);

  const std::string mesh = writeMesh("mesh.nif");
  const std::string other = m_dir.file("other.nif");
  // other is a second name for the same file. After the run it shows the new chain and the link
  // count is still 2, so the mesh was rewritten in place. A new file put under the same name would
  // have left other holding the old mesh.
  std::filesystem::create_hard_link(mesh, other);
  EXPECT_EQ(m_engine.addCollision(m_obj, mesh, m_templ), ADD_COLLISION_OK);
  EXPECT_EQ(gFake.calls, 1);
  EXPECT_TRUE(chainOf(nif::ReadNifFile(other).root).data);
  EXPECT_EQ(std::filesystem::hard_link_count(mesh), 2u);
}

// The template's mopp now wraps a box. The build is not called at all, and the chain is attached
// as it is, with a level-1 warning.
TEST_F(AddCollision, IncompleteTemplateChainIsAttachedAsItIsWithAWarning) {
  Chain chain = makeChain();
  chain.mopp->SetShape(nif::DynamicCast<nif::bhkShape>(nif::CreateObject("bhkBoxShape")).get());
  const std::string templ = writeNif(m_dir.file("boxtemplate.nif"), makeTemplate(chain));
  const std::string mesh = writeMesh("mesh.nif");

  EXPECT_EQ(m_engine.addCollision(m_obj, mesh, templ), ADD_COLLISION_OK);
  EXPECT_EQ(gFake.calls, 0);
  // Six lines: the three path lines (0 to 2), the OBJ line (3), the root line (4) and the warning
  // (5).
  ASSERT_EQ(gLog.size(), 6u);
  EXPECT_EQ(gLog[4], Call(0, "target root is NiNode."));
  EXPECT_EQ(gLog[5].first, 1);
  const Chain written = chainOf(nif::ReadNifTree(mesh));
  ASSERT_TRUE(written.mopp);
  EXPECT_EQ(written.mopp->GetShape()->GetType().GetTypeName(), "bhkBoxShape");
  EXPECT_EQ(written.mopp->GetMoppScale(), 77.0f);  // the template's own code
}

// With the mesh as its own source, the one geometry comes from the box under rc1, since rc2 is
// empty. The written children are the usual three.
TEST_F(AddCollision, ASourceThatIsTheDestinationGivesItsCollisionNodesGeometry) {
  const std::string mesh = writeMesh("mesh.nif");
  EXPECT_EQ(m_engine.addCollision(mesh, mesh, m_templ), ADD_COLLISION_OK);
  ASSERT_EQ(gFake.seen.size(), 1u);  // the box under the first RootCollisionNode
  EXPECT_EQ(gFake.seen[0].m_triangles.getSize(), 12);
  const Ref<nif::NiNode> root = nif::DynamicCast<nif::NiNode>(nif::ReadNifTree(mesh));
  EXPECT_EQ(childNames(root), (std::vector<std::string>{"first", "second", "third"}));
}

// The game places a bhkRigidBodyT's shape by the body's own transform: the body is kept, and the
// user is told, so that another template can be chosen.
TEST_F(AddCollision, ATemplateBodyThatMovesItsShapeIsKeptWithAWarning) {
  // The cases show that a w of 0.99999994 still counts as identity, that a plain bhkRigidBody's
  // transform draws no warning, and that an all-zero quaternion is warned about even though it
  // rotates nothing.
  const nif::Vector4 none(0, 0, 0, 0);
  const nif::Quaternion identity(0, 0, 0, 1);
  const nif::Quaternion quarterTurn(0, 0, 0.70710677f, 0.70710677f);
  struct Case {
    const char* name;
    bool transformBody;  // bhkRigidBodyT, else a plain bhkRigidBody
    nif::Vector4 translation;
    nif::Quaternion rotation;
    std::string warning;  // the transform's text; empty for no warning
  };
  const Case cases[] = {
      {"identity", true, none, identity, ""},
      {"identity as game files store it", true, none, nif::Quaternion(0, 0, 0, 0.99999994f), ""},
      {"plain body ignores its transform", false, nif::Vector4(0.5f, 0, 1.9f, 0), quarterTurn, ""},
      {"translation", true, nif::Vector4(0.5f, 0, 1.9f, 0), identity,
       "the translation (0.5, 0, 1.9) and the rotation (0, 0, 0, 1)"},
      {"rotation", true, none, quarterTurn,
       "the translation (0, 0, 0) and the rotation (0, 0, 0.707107, 0.707107)"},
      {"no rotation at all", true, none, nif::Quaternion(0, 0, 0, 0),
       "the translation (0, 0, 0) and the rotation (0, 0, 0, 0)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Chain chain = makeChain();
    if (!c.transformBody) {
      Ref<nif::bhkRigidBody> plain = new nif::bhkRigidBody;
      plain->SetShape(chain.mopp.get());
      chain.collision->SetBody(plain.get());
      chain.body = plain;
    }
    chain.body->SetTranslation(c.translation);
    chain.body->SetRotation(c.rotation);
    const std::string templ = writeNif(m_dir.file("moved.nif"), makeTemplate(chain));
    const std::string mesh = writeMesh("mesh.nif");
    gLog.clear();
    ASSERT_EQ(m_engine.addCollision(m_obj, mesh, templ), ADD_COLLISION_OK);

    // The warning names the body by its ID string, so that ID is read back from the template file
    // to build the expected line.
    const Chain read = chainOf(nif::ReadNifTree(templ));
    ASSERT_TRUE(read.body);
    Calls expected = pathLines(m_obj, mesh, templ);
    expected.push_back({0, "Getting geometry from OBJ."});
    expected.push_back({0, "target root is NiNode."});
    if (!c.warning.empty())
      expected.push_back(
          {1, "Template's rigid body " + read.body->GetIDString() + " has " + c.warning +
                  " (x, y, z, w): the game moves the new collision by this transform. Choose a "
                  "template whose rigid body has neither to keep the collision on the mesh."});
    EXPECT_EQ(gLog, expected);
    const Chain written = chainOf(nif::ReadNifTree(mesh));
    ASSERT_TRUE(written.body);
    // The body's translation and rotation are written unchanged, whether or not a warning was
    // given.
    EXPECT_EQ(written.body->GetTranslation(), c.translation);
    EXPECT_EQ(written.body->GetRotation(), c.rotation);
  }
}

// Failing steps after the files were read: nothing is written and the result says why.
TEST_F(AddCollision, FailuresWhileBuildingOrWritingLeaveTheMeshUntouched) {
  // Each read can be made to throw on its own, so the test can check how the driver handles an
  // exception at each step.
  struct ThrowingEngine : TestEngine {
    int throwAt = 0;  // 1: source reader, 2: destination reader, 3: build
    int32_t getGeometryFromObjFile(std::string path, GeometryList& out) override {
      if (throwAt == 1) throw std::bad_alloc();
      return TestEngine::getGeometryFromObjFile(path, out);
    }
    Ref<nif::NiNode> getRootNodeFromNifFile(std::string path, std::string prefix, bool& faked) override {
      // Matching on the "target" prefix limits the throw to the destination read, so any other NIF
      // read in the same run is left alone.
      if (throwAt == 2 && prefix == "target") throw std::runtime_error("disk on fire");
      return TestEngine::getRootNodeFromNifFile(path, prefix, faked);
    }
  };
  // A static local, so the captureless lambda can read it without capturing anything. It outlives
  // the test, so it is reset after the loop.
  static bool buildThrows = false;
  const auto throwingBuild = [](const GeometryList& g) -> BuiltCollision {
    if (buildThrows) throw nif::NifError("broken build");
    return fakeBuild(g);
  };

  const std::string mesh = writeMesh("mesh.nif");
  const std::string readOnly = writeMesh("readonly.nif");
  ::chmod(readOnly.c_str(), 0444);

  struct Case {
    const char* name;
    int throwAt;
    int codeSize;
    hkpCompressedMeshShape::LimitsResult limits;
    std::string destination;
    int32_t result;
    std::string lastPart;
  };
  // codeSize and limits are copied into gFake before each run. A codeSize of −1 and
  // LIMIT_BIG_TRIANGLES steer the run to the "No collision triangles left" and "too many big
  // triangles" failures.
  const Case cases[] = {
      {"reader runs out of memory", 1, 48, hkpCompressedMeshShape::LIMITS_OK, mesh, ADD_COLLISION_NO_GEOMETRY,
       "Can't get geometry from input file."},
      {"destination reader throws", 2, 48, hkpCompressedMeshShape::LIMITS_OK, mesh,
       ADD_COLLISION_BAD_DESTINATION, "Can't open '" + mesh + "' as template"},
      {"build throws", 3, 48, hkpCompressedMeshShape::LIMITS_OK, mesh, ADD_COLLISION_WRITE_FAILED,
       "broken build"},
      {"no code", 0, -1, hkpCompressedMeshShape::LIMITS_OK, mesh, ADD_COLLISION_NO_GEOMETRY,
       "No collision triangles left"},
      {"too large", 0, 48, hkpCompressedMeshShape::LIMIT_BIG_TRIANGLES, mesh, ADD_COLLISION_MESH_TOO_LARGE,
       "too many big triangles"},
      {"read-only destination", 0, 48, hkpCompressedMeshShape::LIMITS_OK, readOnly,
       ADD_COLLISION_WRITE_FAILED, "Can't write '" + readOnly + "': the file is read-only"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    gFake = FakeBuild();
    gFake.codeSize = c.codeSize;
    gFake.limits = c.limits;
    ThrowingEngine engine;
    engine.throwAt = c.throwAt;
    buildThrows = c.throwAt == 3;
    engine.buildCollision = throwingBuild;
    const std::string before = fileBytes(c.destination);
    EXPECT_EQ(engine.addCollision(m_obj, c.destination, m_templ), c.result);
    ASSERT_FALSE(gLog.empty());
    // Every failure ends on a level-2 line, and that line contains the case's expected part.
    EXPECT_EQ(gLog.back().first, 2);
    EXPECT_NE(gLog.back().second.find(c.lastPart), std::string::npos) << gLog.back().second;
    EXPECT_EQ(fileBytes(c.destination), before);
  }
  buildThrows = false;
  // The four entries are template.nif, source.obj, mesh.nif and readonly.nif. Any other entry
  // would be a file left behind by a failed write.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(m_dir.path()), {}), 4);  // no leftovers
}

// A copy of `bytes` with a 32-bit value replaced at `at`.
std::string patched(std::string bytes, size_t at, uint32_t value) {
  // Writes the value lowest byte first, so the patch lands little-endian.
  for (int i = 0; i < 4; ++i) bytes[at + size_t(i)] = char((value >> (8 * i)) & 0xFF);
  return bytes;
}

TEST_F(AddCollision, BadInputFilesGiveTheirResultAndLeaveTheMeshAsItWas) {
  const std::string mesh = writeMesh("good.nif");
  const std::string good = fileBytes(mesh);
  // Header: the 39-byte version line, then version, endian byte, user version, block count, BS version.
  ASSERT_EQ(good.substr(0, 38), "Gamebryo File Format, Version 20.2.0.7");
  // Writing back the user version and BS version that are already there must give identical bytes.
  // This confirms the offsets 44 and 52 before the cases patch them.
  ASSERT_EQ(patched(good, 44, 12), good);
  ASSERT_EQ(patched(good, 52, 83), good);
  std::string garbage(3000, '\0');
  // A fixed arithmetic pattern, so the garbage file is the same on every run.
  for (size_t i = 0; i < garbage.size(); ++i) garbage[i] = char((i * 2654435761u) >> 13);

  struct Kind {
    const char* name;
    // The file's contents; "-" for none, "/" for a directory, "|" for a FIFO, "@X" for a link to X.
    std::string bytes;
    std::string reason;  // the end of the line before the driver's own
  };
  const std::string supported = "; supported is Skyrim LE NIF 20.2.0.7, user version 12, BS version 83";
  std::vector<Kind> kinds = {
      {"missing", "-", "No such file or directory"},
      {"empty", "", "not a NIF file: no header line found" + supported},
      {"truncated", good.substr(0, good.size() / 2), "and ends past the end of the file"},
      {"header only", good.substr(0, 60), "file truncated in the header at byte 60 (reading Export Script)"},
      {"user version 11", patched(good, 44, 11), "found NIF 20.2.0.7, user version 11" + supported},
      {"BS version 100", patched(good, 52, 100),
       "unsupported NIF file: found NIF 20.2.0.7, user version 12, BS version 100" + supported},
      {"version 20.0.0.5", patched(good, 39, 0x14000005), "found NIF 20.0.0.5" + supported},
      {"directory", "/", "it is a directory, not a regular file"},
      {"garbage", garbage, "not a NIF file: no header line found" + supported},
      {"FIFO", "|", "it is a FIFO (named pipe), not a regular file"},
      {"link to /dev/zero", "@/dev/zero",
       "the link's target '/dev/zero' is a character device, not a regular file"},
      {"dangling link", "@gone.nif", "the link's target 'gone.nif' does not exist"},
  };
  // A running index gives each bad file its own name, because a directory or FIFO made for one
  // case could not be overwritten by a later one.
  int index = 0;
  for (const Kind& kind : kinds) {
    for (const Role role : kRoles) {
      SCOPED_TRACE(testing::Message() << kind.name << " as " << facts(role).name);
      const std::string bad = m_dir.file("bad" + std::to_string(index++) + ".nif");
      // The marker in bytes decides whether the bad file is a directory, a FIFO, a symbolic link,
      // a regular file, or nothing at all.
      if (kind.bytes == "/")
        std::filesystem::create_directory(bad);
      else if (kind.bytes == "|")
        ASSERT_EQ(::mkfifo(bad.c_str(), 0600), 0);
      else if (!kind.bytes.empty() && kind.bytes[0] == '@')
        std::filesystem::create_symlink(kind.bytes.substr(1), bad);
      else if (kind.bytes != "-")
        tess_test::writeFile(bad, kind.bytes);
      // Roles other than the destination get a fresh mesh, so each run starts from a known file.
      const std::string destination = role == DESTINATION ? bad : writeMesh("dest.nif");
      const std::string before = fileBytes(destination);
      gLog.clear();
      const int32_t result =
          m_engine.addCollision(role == SOURCE ? bad : mesh, destination, role == TEMPLATE ? bad : m_templ);
      // The expected closing lines are indexed by Role, like facts().
      const Call expected[] = {{2, "Can't get geometry from input file."},
                               {2, "Can't open '" + bad + "' as template"},
                               {2, "Can't open '" + bad + "' as template"}};
      EXPECT_EQ(result, facts(role).result);
      ASSERT_GE(gLog.size(), 2u);
      EXPECT_EQ(gLog.back(), expected[role]);
      // The reason comes first, in red.
      const Call& reason = gLog[gLog.size() - 2];
      EXPECT_EQ(reason.first, 2);
      const std::string lead = std::string("Reading ") + facts(role).logName + " '" + bad + "' failed: ";
      EXPECT_EQ(reason.second.substr(0, lead.size()), lead) << reason.second;
      // The size test comes first, because compare throws when the start position lies past the
      // end of the string.
      EXPECT_TRUE(reason.second.size() >= kind.reason.size() &&
                  reason.second.compare(reason.second.size() - kind.reason.size(), kind.reason.size(),
                                        kind.reason) == 0)
          << reason.second;
      EXPECT_EQ(fileBytes(destination), before);
      if (kind.bytes == "/") {
        EXPECT_TRUE(std::filesystem::is_directory(bad));
      }
      if (kind.bytes == "-") {
        EXPECT_FALSE(std::filesystem::exists(bad));
      }
      if (kind.bytes[0] == '@') {
        EXPECT_TRUE(std::filesystem::is_symlink(bad));
      }
    }
  }
}

TEST_F(AddCollision, HugeFilesAreJudgedFromTheirStartInEveryRole) {
  const std::string mesh = writeMesh("good.nif");
  const std::string good = fileBytes(mesh);
  const nif::NifFile layout = nif::ReadNifFileFromMemory(good.data(), good.size());
  const uint32_t typeIndexAt = layout.typeIndexOffset;
  const off_t huge = off_t(8) << 30;
  // Blocks that would take 12 GiB: every size at its largest.
  std::string claiming = good;
  // claimed is the first block's offset plus n times 2^32 − 1, the size the header would need for
  // n blocks at the largest size each.
  uint64_t claimed = layout.blockOffsets[0];
  for (size_t i = 0; i < layout.blocks.size(); ++i) {
    claiming = patched(claiming, layout.blockSizeOffset + 4 * i, 0xFFFFFFFFu);
    claimed += 0xFFFFFFFFu;
  }
  size_t beyond = 0;  // the first block to end past the file's end
  while (layout.blockOffsets[0] + (beyond + 1) * 0xFFFFFFFFull <= uint64_t(huge)) ++beyond;
  ASSERT_LT(beyond, layout.blocks.size());
  const std::string supported = "; supported is Skyrim LE NIF 20.2.0.7, user version 12, BS version 83";
  struct Kind {
    const char* name;
    std::string start;   // the file's first bytes, then a hole up to `huge`; "=" for the role's usual file
    std::string reason;  // empty when the file reads as the NIF it starts with
  };
  const Kind kinds[] = {
      {"zeros", "", "not a NIF file: no header line found" + supported},
      // Its type index and block sizes would take 24 GiB.
      {"block count beyond the file", patched(good, 48, 0xFFFFFFFFu),
       "file truncated in the header at byte " + std::to_string(typeIndexAt) + " (reading Block Type Index)"},
      {"blocks beyond the file", claiming,
       "file truncated: the header claims " + std::to_string(claimed) + " bytes, the file holds " +
           std::to_string(huge) + "; block " + std::to_string(beyond) + " (" +
           layout.blocks[beyond]->GetType().GetTypeName() + ") at byte " +
           std::to_string(layout.blockOffsets[0] + beyond * 0xFFFFFFFFull) +
           " has size 4294967295 and ends past the end of the file"},
      {"a NIF with a long tail", "=", ""},
  };
  int index = 0;
  for (const Kind& kind : kinds) {
    for (const Role role : kRoles) {
      SCOPED_TRACE(testing::Message() << kind.name << " as " << facts(role).name);
      const std::string bad = m_dir.file("huge" + std::to_string(index++) + ".nif");
      tess_test::writeFile(bad,
                           kind.start != "=" ? kind.start : fileBytes(role == TEMPLATE ? m_templ : mesh));
      // truncate grows the file to 8 GiB as a hole, without writing the bytes. Where the file
      // system cannot do that, the test is skipped.
      if (::truncate(bad.c_str(), huge) != 0) GTEST_SKIP() << "the temporary folder takes no sparse files";
      const std::string destination = role == DESTINATION ? bad : writeMesh("dest.nif");
      gLog.clear();
      const int64_t readBefore = tess_test::bytesReadSoFar();
      const int32_t result =
          m_engine.addCollision(role == SOURCE ? bad : mesh, destination, role == TEMPLATE ? bad : m_templ);
      const int64_t readAfter = tess_test::bytesReadSoFar();
      // A negative count means the read counter is unavailable, so the check is skipped. Otherwise
      // less than 4 MiB may be read, however large the file.
      if (readBefore >= 0) {
        EXPECT_LT(readAfter - readBefore, 4 << 20);
      }
      if (kind.reason.empty()) {
        EXPECT_EQ(result, ADD_COLLISION_OK);
        // A rewritten destination is the mesh alone.
        if (role == DESTINATION) {
          // The rewritten destination is under 1 MiB, so the 8 GiB tail was not copied into it.
          EXPECT_LT(std::filesystem::file_size(bad), uint64_t(1) << 20);
        }
      } else {
        EXPECT_EQ(result, facts(role).result);
        ASSERT_GE(gLog.size(), 2u);
        EXPECT_EQ(gLog[gLog.size() - 2].second,
                  std::string("Reading ") + facts(role).logName + " '" + bad + "' failed: " + kind.reason);
        // A refused file keeps its full size, showing it was not rewritten or cut.
        EXPECT_EQ(std::filesystem::file_size(bad), uint64_t(huge));
      }
      // Each sparse file is removed right away, so they do not pile up in the temporary folder.
      std::filesystem::remove(bad);
    }
  }
}

// A string index past the end of a file's table reads as an empty text and is kept: each file read
// names the blocks that hold one in yellow lines, the first five by block, then their number.
TEST_F(AddCollision, StringIndicesOutsideTheTableAreNamedInWarnings) {
  const struct Case {
    const char* what;
    Role role;
    bool everyName;  // every named block's name, or the root's alone
  } cases[] = {
      {"the source's root", SOURCE, false},
      {"the template's root", TEMPLATE, false},
      {"the mesh's root", DESTINATION, false},
      {"every name of the mesh", DESTINATION, true},
  };
  int index = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string path = m_dir.file("outside" + std::to_string(index++) + ".nif");
    std::string bytes = fileBytes(c.role == TEMPLATE ? m_templ : writeMesh("good.nif"));
    const nif::NifFile layout = nif::ReadNifFileFromMemory(bytes.data(), bytes.size());
    uint32_t tableSize = 0;
    // The string table's entry count is the 4-byte value at stringsOffset.
    std::memcpy(&tableSize, bytes.data() + layout.stringsOffset, 4);
    const std::string lead = std::string("Reading ") + facts(c.role).logName + " '" + path + "': ";
    Calls warnings;
    for (size_t k = 0; k < layout.blocks.size(); ++k) {
      // Blocks without a name are skipped, and so is every block but block 0, the root, unless
      // everyName is set.
      if (!nif::DynamicCast<nif::NiObjectNET>(layout.blocks[k]) || (k > 0 && !c.everyName)) continue;
      // 1000 + k differs for each block, so every warning carries its own index.
      const uint32_t outside = 1000 + uint32_t(k);
      bytes = patched(bytes, layout.blockOffsets[k], outside);  // the name comes first
      // Only the first five blocks get a line of their own. With everyName, the closing line
      // counts 3 more, so the mesh has eight named blocks.
      if (warnings.size() < 5)
        warnings.push_back({1, lead + "block " + std::to_string(k) + " (" +
                                   layout.blocks[k]->GetType().GetTypeName() + ") at byte " +
                                   std::to_string(layout.blockOffsets[k]) +
                                   ", field \"Name\": string index " + std::to_string(outside) +
                                   " is outside the string table (" + std::to_string(tableSize) +
                                   " entries); it reads as an empty text and " + "is kept as it is."});
    }
    if (c.everyName)
      warnings.push_back({1, lead + "3 more blocks hold string indices outside the string table."});
    tess_test::writeFile(path, bytes);
    const std::string destination = c.role == DESTINATION ? path : writeMesh("dest.nif");

    gLog.clear();
    ASSERT_EQ(m_engine.addCollision(c.role == SOURCE ? path : m_obj, destination,
                                    c.role == TEMPLATE ? path : m_templ),
              ADD_COLLISION_OK);
    Calls logged;
    for (const Call& call : gLog)
      if (call.second.rfind(lead, 0) == 0) logged.push_back(call);
    EXPECT_EQ(logged, warnings);
    if (c.role == DESTINATION) {
      const nif::NifFile written = nif::ReadNifFile(destination);
      // The rewritten mesh still holds index 1000 on its root name, shown in the dump as outside
      // the string table.
      EXPECT_NE(written.root->Dump().find("Name: string index 1000 (outside the string table)"),
                std::string::npos)
          << written.root->Dump();
    }
  }
}

TEST_F(AddCollision, FilesOfOtherGamesAreRefused) {
  // The samples come from shared test data, not from files made in the test.
  TESS_REQUIRE_SHARED("nif/samples/other-games");
  const std::string mesh = writeMesh("mesh.nif");
  const std::string before = fileBytes(mesh);
  for (const auto& entry :
       std::filesystem::directory_iterator(tess_test::sharedPath("nif/samples/other-games"))) {
    const std::string other = entry.path().string();
    SCOPED_TRACE(other);
    gLog.clear();
    EXPECT_EQ(m_engine.addCollision(other, mesh, m_templ), ADD_COLLISION_NO_GEOMETRY);
    // The reason names the version found and the one supported.
    ASSERT_GE(gLog.size(), 2u);
    EXPECT_EQ(gLog[gLog.size() - 2].second.rfind(
                  "Reading the collision source '" + other + "' failed: unsupported NIF file: found NIF ", 0),
              0u)
        << gLog[gLog.size() - 2].second;
    // The mesh serves as both source and destination, so only the template is the foreign file;
    // the mesh must come out unchanged.
    EXPECT_EQ(m_engine.addCollision(mesh, mesh, other), ADD_COLLISION_BAD_TEMPLATE);
    EXPECT_EQ(fileBytes(mesh), before);
    // As the destination: a copy, since the samples are not to be touched.
    const std::string copy = m_dir.file("other.nif");
    std::filesystem::copy_file(other, copy, std::filesystem::copy_options::overwrite_existing);
    // Writable, as a mesh to convert is: a read-only one is refused before it is read.
    ::chmod(copy.c_str(), 0644);
    const std::string copyBefore = fileBytes(copy);
    EXPECT_EQ(m_engine.addCollision(mesh, copy, m_templ), ADD_COLLISION_BAD_DESTINATION);
    EXPECT_EQ(fileBytes(copy), copyBefore);
  }
}

}  // namespace
