/*
 * Tests how NifCollisionUtility reads a NIF file into a GeometryList. The cases cover which root
 * kinds it accepts, how node and shape transforms apply with float rounding after each step, and
 * which root children each collision-source mode takes. They also cover how material codes are set
 * per mode, which triangles and coordinates are dropped or refused, and what gets logged. Helpers
 * build scenes with the nif library, and the fixture writes each scene to a temporary file and
 * reads it back through getGeometryFromNifFile in the chosen mode. recordLog collects every logged
 * (type, text) into gLog, which SetUp clears. A last test checks shared Skyrim samples against a
 * direct count of their NiTriShape blocks.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "FloatBits.h"
#include "SharedFiles.h"
#include "TempDir.h"
#include "collide/compressed_mesh/hkpCompressedMeshShapeBuilder.h"
#include "engine/NifCollisionUtility.h"
#include "engine/VennatMaterialList.h"
#include "nif/Nif.h"
#include "settings/Configuration.h"

namespace {

using namespace Vennatrope;
using engine_test::Call;
using engine_test::Calls;
using engine_test::gLog;
using engine_test::recordLog;
using nif::Ref;
using nif::Triangle;
using nif::Vector3;
using Triangles = std::vector<hkGeometry::Triangle>;

using tess_test::bits;

// Builds a NiTriShape that owns triangle-list data and has the default transform until a caller
// changes it.
Ref<nif::NiTriShape> makeShape(const std::string& name, const std::vector<Vector3>& vertices,
                               const std::vector<Triangle>& triangles) {
  Ref<nif::NiTriShapeData> data = new nif::NiTriShapeData;
  data->SetVertices(vertices);
  data->SetTriangles(triangles);
  Ref<nif::NiTriShape> shape = new nif::NiTriShape;
  shape->SetName(name);
  shape->SetData(data);
  return shape;
}

// A shape of `n` vertices on the x axis and one triangle; the vertex count tells shapes apart.
Ref<nif::NiTriShape> taggedShape(const std::string& name, int n) {
  std::vector<Vector3> vertices;
  // x grows with i while y alternates between 0 and 1, so for n of at least 3 the triangle {0, 1,
  // 2} refers to three distinct vertices.
  for (int i = 0; i < n; ++i) vertices.emplace_back(float(i), float(i % 2), 0.0f);
  return makeShape(name, vertices, {{0, 1, 2}});
}

// Node defaults to NiNode; the tests also instantiate it for BSFadeNode and RootCollisionNode,
// which keep the same setters.
template <class Node = nif::NiNode>
Ref<Node> makeNode(std::vector<Ref<nif::NiAVObject>> children, Vector3 translation = {}, float scale = 1.0f) {
  Ref<Node> node = new Node;
  node->SetLocalTranslation(translation);
  node->SetLocalScale(scale);
  for (const Ref<nif::NiAVObject>& child : children) node->AddChild(child);
  return node;
}

// A scene object of a class the readers skip.
Ref<nif::NiAVObject> strips() {
  // Made through the library's factory by class name, since no typed helper builds it here.
  return nif::DynamicCast<nif::NiAVObject>(nif::CreateObject("NiTriStrips"));
}

// Vertex counts are how the tests recognise which tagged shapes were read, and in what order.
std::vector<int> vertexCounts(const GeometryList& list) {
  std::vector<int> counts;
  for (const hkGeometry& g : list) counts.push_back(g.m_vertices.getSize());
  return counts;
}

class NifGeometrySource : public testing::Test {
 protected:
  // Each test starts with an empty log and with every engine message routed into gLog.
  void SetUp() override {
    gLog.clear();
    m_engine.setLogCallback(recordLog);
  }

  // With the default name every call overwrites the same file, so a read only ever sees the latest
  // scene.
  std::string write(const Ref<nif::NiObject>& root, const std::string& name = "source.nif") {
    const std::string path = m_dir.file(name);
    nif::WriteNifTree(path, root);
    return path;
  }

  // Reads the file written from `root` with the given collision-source mode.
  GeometryList read(const Ref<nif::NiObject>& root, int32_t mode = COLL_TYPE_MESH_DATA) {
    m_engine.setCollTypeHandling(mode);
    GeometryList out;
    const int32_t count = m_engine.getGeometryFromNifFile(write(root), out);
    // On success the return value is the number of geometries placed in the list.
    EXPECT_EQ(count, int32_t(out.size()));
    return out;
  }

  tess_test::TempDir m_dir{"nifsource"};
  NifCollisionUtility m_engine;
};

TEST_F(NifGeometrySource, TransformsApplyInnermostFirstRoundedPerStepWithoutTheRoot) {
  nif::Matrix33 quarterTurn;  // (1, 0, 0) -> (0, 1, 0) for row vectors
  quarterTurn.rows[0][0] = 0.0f;
  quarterTurn.rows[0][1] = 1.0f;
  quarterTurn.rows[1][0] = -1.0f;
  quarterTurn.rows[1][1] = 0.0f;

  struct Case {
    const char* name;
    Ref<nif::NiObject> root;
    uint32_t expected[3];
  };
  // Root transform never applies; shape scale 2 and translation 10 take (1, 0, 0) to 12.
  Ref<nif::NiTriShape> single = makeShape("s", {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  single->SetLocalScale(2.0f);
  single->SetLocalTranslation({10, 0, 0});
  // The root's translation (100, 50, 0) and scale 3 are ignored, giving x = 1 × 2 + 10 = 12. Like
  // every position in these cases, it is then multiplied by the float 0.0143 that the scale test
  // relies on, and w stays 0.
  Ref<nif::NiNode> singleRoot = makeNode({single}, {100, 50, 0}, 3.0f);

  // root -> A -> B -> shape: (1, 2, 0) becomes (3, 4, 0), then (-4, 3, 5), then (-40, 33, 50).
  Ref<nif::NiTriShape> deep = makeShape("d", {{1, 2, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  deep->SetLocalScale(2.0f);
  deep->SetLocalTranslation({1, 0, 0});
  Ref<nif::NiNode> b = makeNode({deep}, {0, 0, 5});
  b->SetLocalRotation(quarterTurn);
  Ref<nif::NiNode> a = makeNode({b}, {0, 3, 0}, 10.0f);
  // The root's translation (7, 7, 7) and scale 0.5 are ignored, so the last position before
  // scaling is (-40, 33, 50).
  Ref<nif::NiNode> deepRoot = makeNode({a}, {7, 7, 7}, 0.5f);

  // Each step rounds to float: composing the two transforms first would give 0x3daed6fd.
  Ref<nif::NiTriShape> fine = makeShape("f", {{0.1f, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  fine->SetLocalScale(1.1f);
  fine->SetLocalTranslation({0.7f, 0, 0});
  // Under a plain root, the inner node scales by 7 and moves by 0.3. x goes from 0.1 to 0.1 × 1.1
  // + 0.7, rounded to float, and then to that value × 7 + 0.3, rounded again.
  Ref<nif::NiNode> fineRoot = makeNode({makeNode({fine}, {0.3f, 0, 0}, 7.0f)});

  const Case cases[] = {
      {"root transform left out", singleRoot, {0x3e2fb7e9u, 0, 0}},
      {"nested nodes", deepRoot, {0xbf126e98u, 0x3ef19ce0u, 0x3f370a3du}},
      {"rounding per step", fineRoot, {0x3daed6feu, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GeometryList out = read(c.root);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].m_vertices.getSize(), 3);
    const hkVector4& v = out[0].m_vertices[0];
    EXPECT_EQ(bits(v.x), c.expected[0]);
    EXPECT_EQ(bits(v.y), c.expected[1]);
    EXPECT_EQ(bits(v.z), c.expected[2]);
    // The reader leaves w at 0 on every vertex it produces.
    EXPECT_EQ(bits(v.w), 0u);
  }
}

TEST_F(NifGeometrySource, ScaleIsTheFloatConstantWhereTheDecimalWouldSnapToTheNextGridPoint) {
  // z = 0x1.1d1adap+7 NIF units lies at 2038.49998 grid steps of 0.001 once scaled exactly. Times the
  // float 0.0143 it rounds to 0x400276c8 and snaps down to 2038; times the decimal 0.0143 in double
  // precision it would round up to 0x400276c9, which the grid snap takes to 2039.
  const float z = 0x1.1d1adap+7f;
  const GeometryList out = read(makeNode({makeShape("tie", {{0, 0, z}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}})}));
  ASSERT_EQ(out.size(), 1u);
  hkVector4 v = out[0].m_vertices[0];
  EXPECT_EQ(bits(v.z), 0x400276c8u);
  // The snap leaves z at exactly 2038 grid steps: the float 0.001 times 2038, computed in double
  // and rounded to float.
  hkpCompressedMeshShapeBuilder::snapVertexToErrorGrid(v, 0.001f);
  EXPECT_EQ(bits(v.z), bits(float(2038.0 * double(0.001f))));

  // The same product in double with the decimal constant lands one unit in the last place higher,
  // and the snap then moves it a whole step further.
  hkVector4 decimal(0.0f, 0.0f, float(double(z) * 0.0143), 1.0f);
  EXPECT_EQ(bits(decimal.z), 0x400276c9u);
  hkpCompressedMeshShapeBuilder::snapVertexToErrorGrid(decimal, 0.001f);
  EXPECT_EQ(bits(decimal.z), bits(float(2039.0 * double(0.001f))));
}

TEST_F(NifGeometrySource, RootKinds) {
  Ref<nif::NiTriShape> lone = makeShape("lone", {{1, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  lone->SetLocalScale(2.0f);
  lone->SetLocalTranslation({10, 0, 0});

  struct Case {
    const char* name;
    Ref<nif::NiObject> root;
    int32_t result;
    Calls log;
    uint32_t firstX;  // bits of the first vertex's x when there is geometry
  };
  // NiNode and BSFadeNode roots both log as NiNode and yield one geometry. The NiTriStrips root is
  // refused: it returns 3, logs a type-1 note and then a type-2 error, and adds nothing to the
  // list.
  const Case cases[] = {
      {"NiNode", makeNode({taggedShape("a", 3)}), 1, {{0, "collSource root is NiNode."}}, 0},
      {"BSFadeNode",
       makeNode<nif::BSFadeNode>({taggedShape("a", 3)}),
       1,
       {{0, "collSource root is NiNode."}},
       0},
      // A lone shape keeps its own transform, unlike a node root.
      {"lone NiTriShape", lone, 1, {{0, "collSource root is NiTriShape."}}, 0x3e2fb7e9u},
      {"NiTriStrips",
       strips(),
       3,
       {{1, "collSource root has unhandled type: NiTriStrips"},
        {2, "Reading the collision source '" + m_dir.file("source.nif") +
                "' failed: its root is a NiTriStrips, not a NiNode or a NiTriShape"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    GeometryList out;
    EXPECT_EQ(m_engine.getGeometryFromNifFile(write(c.root), out), c.result);
    EXPECT_EQ(gLog, c.log);
    // Here a result of 3 only comes from the refused root, which leaves the list empty; every
    // other case holds one shape.
    EXPECT_EQ(out.size(), c.result == 3 ? 0u : 1u);
    if (!out.empty()) {
      EXPECT_EQ(bits(out[0].m_vertices[0].x), c.firstX);
    }
  }

  // The faked root is a new node holding the shape.
  bool faked = false;
  // Given a lone shape, getRootNodeFromNifFile wraps it in a new NiNode, reports that through
  // faked, and logs with the prefix it was given.
  Ref<nif::NiNode> root = m_engine.getRootNodeFromNifFile(write(lone), "target", faked);
  ASSERT_TRUE(root);
  EXPECT_TRUE(faked);
  EXPECT_EQ(root->GetType().GetTypeName(), "NiNode");
  ASSERT_EQ(root->GetChildren().size(), 1u);
  EXPECT_EQ(root->GetChildren()[0]->GetName(), "lone");
  EXPECT_EQ(gLog.back(), Call(0, "target root is NiTriShape."));
}

TEST_F(NifGeometrySource, UnreadableFilesGiveNoRootAndTheReason) {
  const std::string garbage = m_dir.file("garbage.nif");
  // The readable header line takes the first 39 bytes, and only two bytes follow, too few for the
  // version field.
  tess_test::writeFile(garbage, "Gamebryo File Format, Version 20.2.0.7\nab");
  const std::pair<std::string, std::string> cases[] = {
      {garbage, "file truncated in the header at byte 39 (reading Version)"},
      {m_dir.file("missing.nif"), "No such file or directory"},
      {"", "No such file or directory"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    gLog.clear();
    // Starting with two entries shows that a failed read leaves the list as it was.
    GeometryList out(2);
    EXPECT_EQ(m_engine.getGeometryFromNifFile(path, out), 3);
    EXPECT_EQ(out.size(), 2u);
    EXPECT_EQ(gLog, (Calls{{2, "Reading the collision source '" + path + "' failed: " + reason}}));
    // The log prefix tells whose file it is.
    const std::pair<const char*, std::string> prefixes[] = {
        {"target", "the mesh '"}, {"collSource", "the collision source '"}, {"other", "'"}};
    for (const auto& [prefix, role] : prefixes) {
      gLog.clear();
      bool faked = false;
      // A failed read returns no root and leaves faked false.
      EXPECT_FALSE(m_engine.getRootNodeFromNifFile(path, prefix, faked));
      EXPECT_FALSE(faked);
      EXPECT_EQ(gLog, (Calls{{2, "Reading " + role + path + "' failed: " + reason}}));
    }
  }
}

TEST_F(NifGeometrySource, CollisionSourceModesPickRootChildren) {
  // Shapes are told apart by their vertex counts.
  Ref<nif::NiObject> withCollision = makeNode({
      taggedShape("mesh", 3),
      makeNode<nif::RootCollisionNode>({taggedShape("collision", 4), makeNode({taggedShape("deep", 8)})}),
      strips(),
      makeNode({taggedShape("inner", 5), makeNode<nif::RootCollisionNode>({taggedShape("nested", 6)})}),
      taggedShape("last", 7),
  });
  Ref<nif::NiObject> meshOnly = makeNode({taggedShape("mesh", 3), makeNode({taggedShape("inner", 5)})});
  Ref<nif::NiObject> stripsOnly = makeNode({strips(), makeNode({strips()})});
  Ref<nif::NiObject> collisionOnly =
      makeNode({strips(), makeNode<nif::RootCollisionNode>({taggedShape("collision", 4)})});

  // An empty choice says why before the driver's own line.
  const std::string none = "' failed: the file holds no collision triangles for the collision source ";
  const std::string mode0 = none +
                            "'Collision data' (mode 0): no NiTriShape with triangle data below a "
                            "RootCollisionNode child of its root";
  const std::string mode1 =
      none + "'Collision fallback Mesh' (mode 1): no NiTriShape with triangle data below its root";
  const std::string mode2 = none +
                            "'Mesh Data' (mode 2): no NiTriShape with triangle data below its root outside "
                            "its RootCollisionNode children";
  struct Case {
    const char* name;
    Ref<nif::NiObject> root;
    int32_t mode;
    std::vector<int> counts;
    std::string reason;  // after the path, for an empty choice
  };
  // Mode 0 takes every shape at any depth under a RootCollisionNode child of the root (4 and 8).
  // Mode 1 does the same when such a child exists and otherwise takes the mesh shapes (3 and 5).
  // Mode 2 skips only root-level RootCollisionNode children, so the nested one's shape 6 counts.
  // Strips are skipped in every mode. The unknown mode 7 keeps the one empty geometry the list
  // already held and returns 1.
  const Case cases[] = {
      {"collision data", withCollision, COLL_TYPE_COLLISION_DATA, {4, 8}, ""},
      {"collision with fallback", withCollision, COLL_TYPE_COLLISION_FALLBACK_MESH, {4, 8}, ""},
      {"mesh data, nested collision node counts as mesh",
       withCollision,
       COLL_TYPE_MESH_DATA,
       {3, 5, 6, 7},
       ""},
      {"unknown mode keeps the list", withCollision, 7, {0}, ""},
      {"no collision node, collision data", meshOnly, COLL_TYPE_COLLISION_DATA, {}, mode0},
      {"no collision node, fallback to mesh", meshOnly, COLL_TYPE_COLLISION_FALLBACK_MESH, {3, 5}, ""},
      {"strips only, fallback to mesh", stripsOnly, COLL_TYPE_COLLISION_FALLBACK_MESH, {}, mode1},
      {"collision node only, mesh data", collisionOnly, COLL_TYPE_MESH_DATA, {}, mode2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    m_engine.setCollTypeHandling(c.mode);
    GeometryList out(1);  // receiving replaces what the list held
    const std::string path = write(c.root);
    EXPECT_EQ(m_engine.getGeometryFromNifFile(path, out), int32_t(c.counts.size()));
    EXPECT_EQ(vertexCounts(out), c.counts);
    Calls log{{0, "collSource root is NiNode."}};
    // An empty choice adds one error naming the mode and why nothing matched.
    if (!c.reason.empty()) log.push_back({2, "Reading the collision source '" + path + c.reason});
    EXPECT_EQ(gLog, log);
  }
}

TEST_F(NifGeometrySource, MaterialModes) {
  tess_test::TempDir xmlDir("nifsource-xml");
  engine_test::loadMaterialList(xmlDir.file("nif.xml"));

  const std::string path =
      write(makeNode({taggedShape("SKY_HAV_MAT_WOOD", 3), makeNode({taggedShape("Unnamed", 4)})}));
  // Block indices as the file has them.
  const nif::NifFile file = nif::ReadNifFile(path);
  // Block indices are read back from the written file, because per-shape materials are keyed by
  // them.
  int32_t woodBlock = -1, otherBlock = -1;
  for (const Ref<nif::NiObject>& block : file.blocks)
    if (Ref<nif::NiTriShape> shape = nif::DynamicCast<nif::NiTriShape>(block))
      (shape->GetName() == "Unnamed" ? otherBlock : woodBlock) = block->GetBlockIndex();
  ASSERT_GE(woodBlock, 0);
  ASSERT_GE(otherBlock, 0);

  struct Case {
    const char* name;
    int32_t mode;
    MaterialMap map;
    uint32_t wood, other;
    MaterialMap mapAfter;
  };
  // The wood shape comes first in the output, before the shape inside the nested node. SINGLE
  // gives both shapes the -1 entry, and an empty map gains {-1, 0}. Shape name gives wood the
  // list's code, gives the other 0, and leaves the map alone. Per shape looks up each block index
  // and inserts the missing one as 0. An unknown mode gives both shapes one fixed code and leaves
  // the map alone.
  const Case cases[] = {
      {"single", MAT_HANDLING_SINGLE, {{-1, 7u}, {woodBlock, 1u}}, 7u, 7u, {{-1, 7u}, {woodBlock, 1u}}},
      {"single without an entry", MAT_HANDLING_SINGLE, {}, 0u, 0u, {{-1, 0u}}},
      {"shape name", MAT_HANDLING_SHAPE_NAME, {{-1, 7u}}, 365420259u, 0u, {{-1, 7u}}},
      {"per shape",
       MAT_HANDLING_PER_SHAPE,
       {{-1, 7u}, {woodBlock, 11u}},
       11u,
       0u,
       {{-1, 7u}, {woodBlock, 11u}, {otherBlock, 0u}}},
      {"unknown mode", 9, {{-1, 7u}}, 0xDF02F237u, 0xDF02F237u, {{-1, 7u}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialMap map = c.map;
    m_engine.setMaterialHandling(c.mode, map);
    GeometryList out;
    m_engine.getGeometryFromNifFile(path, out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(uint32_t(out[0].m_triangles[0].m_material), c.wood);
    EXPECT_EQ(uint32_t(out[1].m_triangles[0].m_material), c.other);
    EXPECT_EQ(m_engine.getMaterialMap(), c.mapAfter);
  }

  // A name index past the end of the string table reads as an empty name: no material by name.
  std::vector<uint8_t> bytes = nif::WriteNifTreeToMemory(file.root);
  uint32_t tableSize = 0;
  // The table starts with its string count, which is one past the last valid index. Writing it
  // over the first four bytes of the wood block points that block's name outside the table.
  std::memcpy(&tableSize, bytes.data() + file.stringsOffset, 4);
  std::memcpy(bytes.data() + file.blockOffsets[woodBlock], &tableSize, 4);
  const std::string outside = m_dir.file("outside.nif");
  std::ofstream(outside, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  MaterialMap map{{-1, 7u}};
  m_engine.setMaterialHandling(MAT_HANDLING_SHAPE_NAME, map);
  GeometryList out;
  // Both shapes are still read; only the wood shape loses its material by name.
  ASSERT_EQ(m_engine.getGeometryFromNifFile(outside, out), 2);
  EXPECT_EQ(uint32_t(out[0].m_triangles[0].m_material), 0u);
  theMaterialList.clear();
}

// Material by shape name: a shape whose name is no material name keeps material 0, and a warning
// names the shapes of the chosen geometry that got it.
TEST_F(NifGeometrySource, ShapesWithoutAMaterialNameAreNamedInAWarning) {
  tess_test::TempDir xmlDir("nifsource-xml");
  engine_test::loadMaterialList(xmlDir.file("nif.xml"));
  const auto shapes = [](std::vector<std::string> names) {
    std::vector<Ref<nif::NiAVObject>> children;
    for (const std::string& name : names) children.push_back(taggedShape(name, 3));
    return children;
  };
  const auto flat = makeShape("Flat", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {{0, 0, 1}});
  const std::string advice =
      ". With the material \"Name of NiTriShape\", name each shape exactly as its material in nif.xml, such "
      "as SKY_HAV_MAT_STONE.";

  struct Case {
    const char* name;
    Ref<nif::NiObject> root;
    int32_t sourceMode, materialMode;
    int withoutMaterial;  // triangles of material 0 (one per named shape)
    std::string warning;  // up to the advice; empty for none
  };
  // Block numbers in the warning are file block indices, and each shape's data block follows it.
  // In the five-name case that means root 0, first node 1, 'a' 2, wood 4, 'b' 6, 'c' 8, second
  // node 10, 'd' 11, '' 13, with 'e' and 'f' counted as "2 more". The empty name counts as no
  // material name. The "Mesh" shape in mode 0 and the triangle-less "Flat" shape are not counted.
  const Case cases[] = {
      {"material names only", makeNode(shapes({"SKY_HAV_MAT_WOOD", "SKY_HAV_MAT_STONE"})),
       COLL_TYPE_MESH_DATA, MAT_HANDLING_SHAPE_NAME, 0, ""},
      {"one nameless shape", makeNode(shapes({"SKY_HAV_MAT_WOOD", "Rock01"})), COLL_TYPE_MESH_DATA,
       MAT_HANDLING_SHAPE_NAME, 1,
       "1 shape carries no material (code 0), as its name is no material name: 'Rock01' (NiTriShape #3)"},
      {"the first five and a count",
       makeNode(
           {makeNode(shapes({"a", "SKY_HAV_MAT_WOOD", "b", "c"})), makeNode(shapes({"d", "", "e", "f"}))}),
       COLL_TYPE_MESH_DATA, MAT_HANDLING_SHAPE_NAME, 7,
       "7 shapes carry no material (code 0), as their names are no material name: 'a' (NiTriShape #2), "
       "'b' (NiTriShape #6), 'c' (NiTriShape #8), 'd' (NiTriShape #11), '' (NiTriShape #13) and 2 more"},
      {"only the chosen geometry counts",
       makeNode({taggedShape("Mesh", 3), makeNode<nif::RootCollisionNode>(shapes({"SKY_HAV_MAT_WOOD"}))}),
       COLL_TYPE_COLLISION_DATA, MAT_HANDLING_SHAPE_NAME, 0, ""},
      {"a shape without triangles carries nothing", makeNode({taggedShape("SKY_HAV_MAT_WOOD", 3), flat}),
       COLL_TYPE_MESH_DATA, MAT_HANDLING_SHAPE_NAME, 0, ""},
      {"single material ignores names", makeNode(shapes({"Rock01"})), COLL_TYPE_MESH_DATA,
       MAT_HANDLING_SINGLE, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaterialMap map{{-1, 7u}};
    m_engine.setMaterialHandling(c.materialMode, map);
    gLog.clear();
    const GeometryList out = read(c.root, c.sourceMode);
    ASSERT_FALSE(out.empty());
    Calls log{{0, "collSource root is NiNode."}};
    if (!c.warning.empty()) log.push_back({1, c.warning + advice});
    EXPECT_EQ(gLog, log);
    // The collision stays as it was: such shapes carry material 0.
    int withoutMaterial = 0;
    for (const hkGeometry& g : out)
      for (const hkGeometry::Triangle& t : g.m_triangles) withoutMaterial += t.m_material == 0;
    EXPECT_EQ(withoutMaterial, c.withoutMaterial);
  }
  // Each read warns of its own shapes only.
  gLog.clear();
  // A later read with only material names logs no warning, so names from earlier reads do not
  // carry over.
  EXPECT_EQ(read(makeNode(shapes({"SKY_HAV_MAT_WOOD"}))).size(), 1u);
  EXPECT_EQ(gLog, (Calls{{0, "collSource root is NiNode."}}));
  theMaterialList.clear();
}

TEST_F(NifGeometrySource, TrianglesAndShapeData) {
  const std::vector<Vector3> eight = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0},
                                      {2, 0, 0}, {0, 2, 0}, {2, 2, 0}, {3, 3, 0}};
  Ref<nif::NiTriShape> noData = new nif::NiTriShape;
  Ref<nif::NiTriShape> stripsData = new nif::NiTriShape;
  stripsData->SetData(nif::DynamicCast<nif::NiGeometryData>(nif::CreateObject("NiTriStripsData")));
  // In "mixed", {0, 1, 2} and {3, 2, 1} are kept. {4, 4, 7} repeats an index, while {0, 1, 9} and
  // {8, 1, 2} reach past the eight vertices. noData has no data, and stripsData holds strip data,
  // not a triangle list.
  Ref<nif::NiObject> root = makeNode({
      makeShape("mixed", eight, {{0, 1, 2}, {4, 4, 7}, {0, 1, 9}, {3, 2, 1}, {8, 1, 2}}),
      noData,
      stripsData,
      makeShape("flat", eight, {{5, 5, 6}}),
  });
  const GeometryList out = read(root);
  ASSERT_EQ(out.size(), 2u);  // shapes without triangle-list data add nothing
  Triangles expected(2);
  expected[0].set(0, 1, 2, 0);
  expected[1].set(3, 2, 1, 0);
  EXPECT_EQ(Triangles(out[0].m_triangles.begin(), out[0].m_triangles.end()), expected);
  EXPECT_EQ(out[0].m_vertices.getSize(), 8);
  // "flat" still becomes a geometry holding its vertices, although its only triangle repeats an
  // index.
  EXPECT_EQ(out[1].m_triangles.getSize(), 0);  // all degenerate: vertices only
  EXPECT_EQ(out[1].m_vertices.getSize(), 8);

  // One warning for the shape whose indices run past its vertices.
  ASSERT_EQ(gLog.size(), 2u);
  EXPECT_EQ(gLog[1].first, 1);
  EXPECT_NE(gLog[1].second.find("'mixed'"), std::string::npos) << gLog[1].second;
  EXPECT_NE(gLog[1].second.find(": 2 "), std::string::npos) << gLog[1].second;
}

TEST_F(NifGeometrySource, CoordinatesTheBuilderCannotTakeAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const auto sourceWith = [](Ref<nif::NiTriShape> bad) {
    return makeNode({makeNode<nif::RootCollisionNode>({taggedShape("collision", 3)}), bad});
  };
  Ref<nif::NiTriShape> notANumber = makeShape("nan", {{0, 0, 0}, {1, nan, 0}, {0, 1, 0}}, {{0, 1, 2}});
  Ref<nif::NiTriShape> farAway = makeShape("far", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  farAway->SetLocalTranslation({0, 0, 2.0e8f});
  Ref<nif::NiTriShape> huge = makeShape("huge", {{0, 0, 0}, {3e38f, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  huge->SetLocalScale(10.0f);  // overflows to infinity
  Ref<nif::NiTriShape> nearEnough = makeShape("near", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 1, 2}});
  nearEnough->SetLocalTranslation({0, 0, 1.0e8f});

  // The three shapes carry a NaN coordinate, a translation to z = 2e8, and a scaled x that
  // overflows. The nearEnough shape at z = 1e8 below is still accepted.
  for (const Ref<nif::NiTriShape>& bad : {notANumber, farAway, huge}) {
    SCOPED_TRACE(bad->GetName());
    const Ref<nif::NiObject> root = sourceWith(bad);
    gLog.clear();
    // In mesh mode the bad shape is the only one chosen, so the read yields nothing and ends with
    // an error.
    EXPECT_TRUE(read(root, COLL_TYPE_MESH_DATA).empty());
    ASSERT_FALSE(gLog.empty());
    EXPECT_EQ(gLog.back().first, 2);
    // The shape is only mesh geometry: taking the collision geometry does not touch it.
    gLog.clear();
    EXPECT_EQ(read(root, COLL_TYPE_COLLISION_DATA).size(), 1u);
    EXPECT_EQ(gLog, (Calls{{0, "collSource root is NiNode."}}));
  }
  EXPECT_EQ(read(sourceWith(nearEnough), COLL_TYPE_MESH_DATA).size(), 1u);
}

// Shapes and vertices of every NiTriShape block of the file that has triangle-list data (in the
// samples each is reached once from the root). Other shape classes, such as strips or level-of-detail
// shapes, are not read as collision sources.
std::pair<size_t, size_t> shapesAndVertices(const nif::NifFile& file) {
  std::pair<size_t, size_t> sum{0, 0};
  // Counts straight from the parsed blocks, independently of the engine's traversal, to give the
  // expected totals.
  for (const Ref<nif::NiObject>& block : file.blocks)
    if (Ref<nif::NiTriShape> shape = nif::DynamicCast<nif::NiTriShape>(block))
      if (Ref<nif::NiTriShapeData> data = nif::DynamicCast<nif::NiTriShapeData>(shape->GetData())) {
        ++sum.first;
        sum.second += data->GetVertices().size();
      }
  return sum;
}

TEST(NifGeometrySamples, EverySkyrimSampleYieldsAllItsShapeVertices) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  size_t filesWithShapes = 0;
  for (const char* folder : {"nif/samples/le-cms", "nif/samples/le-other"}) {
    for (const auto& entry : std::filesystem::directory_iterator(tess_test::sharedPath(folder))) {
      if (entry.path().extension() != ".nif") continue;
      const std::string path = entry.path().string();
      SCOPED_TRACE(path);
      gLog.clear();
      // A fresh engine per file keeps settings, messages and the log from leaking between samples.
      NifCollisionUtility engine;
      engine.setLogCallback(recordLog);
      engine.setCollTypeHandling(COLL_TYPE_MESH_DATA);
      GeometryList out;
      engine.getGeometryFromNifFile(path, out);
      size_t vertices = 0;
      for (const hkGeometry& g : out) vertices += size_t(g.m_vertices.getSize());
      const std::pair<size_t, size_t> expected = shapesAndVertices(nif::ReadNifFile(path));
      EXPECT_EQ(out.size(), expected.first);
      EXPECT_EQ(vertices, expected.second);
      Calls log{{0, "collSource root is NiNode."}};
      // A sample without any triangle-list shape must end with the mode 2 error, and nothing else
      // may be logged.
      if (expected.first == 0)
        log.push_back({2, "Reading the collision source '" + path +
                              "' failed: the file holds no collision triangles for the collision source "
                              "'Mesh Data' (mode 2): no NiTriShape with triangle data below its root "
                              "outside its RootCollisionNode children"});
      EXPECT_EQ(gLog, log);
      if (expected.first > 0) ++filesWithShapes;
    }
  }
  // Guards against the check passing vacuously when the folders hold few readable samples.
  EXPECT_GE(filesWithShapes, 10u);
}

}  // namespace
