// Whole conversions through the real collision data generation, checked by decoding what was written.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "CollisionCheck.h"
#include "ConversionFixtures.h"
#include "EngineTestSupport.h"
#include "SharedFiles.h"
#include "TempDir.h"
#include "engine/VennatMaterialList.h"
#include "settings/Configuration.h"

namespace {

using namespace conv_test;
using namespace Vennatrope;
using nif::Ref;

// Material codes the written collision is checked against; only DIRT's code is entered in the
// material list that SetUp loads.
constexpr uint32_t STONE = 3741512247u, WOOD = 365420259u, DIRT = 3106094762u;

// A bumpy grid of n x n quads in OBJ text, `cell` NIF units per quad, starting at `at`.
void objGrid(std::ostringstream& out, int& nextVertex, int n, float cell, float atX, float atY, float atZ) {
  // OBJ vertex numbers are 1-based and run on across the whole file. The caller starts nextVertex
  // at 1, and each grid continues from where the previous one ended.
  const int first = nextVertex;
  for (int j = 0; j <= n; ++j)
    for (int i = 0; i <= n; ++i) {
      // The height stays within ±40, so neighbouring quads are not coplanar.
      const float h = 40.0f * std::sin(0.7f * float(i)) * std::cos(0.45f * float(j));
      out << "v " << atX + cell * float(i) << " " << atY + cell * float(j) << " " << atZ + h << "\n";
    }
  // A grid of n quads per side has (n+1)² vertices; n = 24 gives 625.
  nextVertex += (n + 1) * (n + 1);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) {
      // Vertices are laid out in rows of n+1. a is a quad's lower-left corner, b is the one to its
      // right, c the one above, and d the one diagonally across. Each quad gives the triangles
      // a-b-d and a-d-c, which is 2n² faces; n = 5 gives 50.
      const int a = first + j * (n + 1) + i, b = a + 1, c = a + n + 1, d = c + 1;
      out << "f " << a << " " << b << " " << d << "\nf " << a << " " << d << " " << c << "\n";
    }
}

// Each test gets its own temporary directory, a material list holding the DIRT option, and a
// template NIF built from makeChain.
class RealConversion : public testing::Test {
 protected:
  void SetUp() override {
    // gLog is shared by every test, and clearing it here means log checks see only this test's
    // lines.
    gLog.clear();
    engine_test::loadMaterialList(m_dir.file("nif.xml"),
                                  "<option value=\"3106094762\" name=\"SKY_HAV_MAT_DIRT\">Dirt</option>\n");
    m_templ = writeNif(m_dir.file("template.nif"), makeTemplate(makeChain()));
  }
  // theMaterialList is global, so clearing it keeps this fixture's DIRT entry out of other tests.
  void TearDown() override { theMaterialList.clear(); }

  std::string writeMesh(const std::string& name) {
    // The target mesh has a visible 5-unit box and an "old" 50-unit box under a RootCollisionNode.
    // Each call rewrites the file under the given name.
    Ref<nif::NiNode> root =
        makeNode({boxShape("visible", 5.0f), makeNode({boxShape("old", 50.0f)}, new nif::RootCollisionNode)});
    return writeNif(m_dir.file(name), root);
  }

  // What the engine reads from a source, as the reference for the written triangles.
  GeometryList referenceGeometry(const std::string& source,
                                 int32_t mode = COLL_TYPE_COLLISION_FALLBACK_MESH) {
    // The reader is set to the same collision type as the engine conversion, so the reference
    // holds the triangles that the engine consumed.
    NifCollisionUtility reader;
    reader.setCollTypeHandling(mode);
    GeometryList out;
    // The choice rests only on the last three characters of the name, and only lowercase "obj"
    // selects the OBJ reader.
    if (source.size() > 3 && source.substr(source.size() - 3) == "obj")
      reader.getGeometryFromObjFile(source, out);
    else
      reader.getGeometryFromNifFile(source, out);
    return out;
  }

  tess_test::TempDir m_dir{"realconversion"};
  std::string m_templ;
};

// Used where the reference has connected surfaces. It requires a complete, validator-clean result
// with every decoded triangle matched, materials right and inside the bounds. It also requires a
// positive nonZeroWelding count.
void expectSound(const WrittenCollisionReport& r) {
  EXPECT_TRUE(r.complete);
  EXPECT_EQ(r.validatorErrors, "");
  EXPECT_EQ(r.buildType, 0);
  EXPECT_GT(r.decoded, 0);
  EXPECT_EQ(r.unreported, 0);
  EXPECT_EQ(r.unmatchedDecoded, 0);
  EXPECT_EQ(r.unmatchedSource, 0);
  EXPECT_EQ(r.wrongMaterial, 0);
  EXPECT_EQ(r.outsideBounds, 0);
  EXPECT_EQ(r.weldingCountsDiffer, 0);
  EXPECT_GT(r.nonZeroWelding, 0);
}

TEST_F(RealConversion, ObjSourceWithFourMaterialBlocksDecodesBackToItsTriangles) {
  std::ostringstream obj;
  int next = 1;
  obj << "usemtl SKY_HAV_MAT_STONE\n";
  // 24×24 quads of 100 units span -1200..1200 in x and y.
  objGrid(obj, next, 24, 100.0f, -1200.0f, -1200.0f, 0.0f);
  obj << "usemtl SKY_HAV_MAT_WOOD\n";
  objGrid(obj, next, 6, 37.5f, 1300.0f, -200.0f, 80.0f);
  // Stone comes back after wood, so one material is used by two separate blocks.
  obj << "usemtl SKY_HAV_MAT_STONE\n";
  objGrid(obj, next, 5, 60.0f, -200.0f, 1300.0f, -300.0f);
  // Triangles too large for a chunk become big triangles.
  obj << "usemtl SKY_HAV_MAT_DIRT\n";
  // The four corners span 12000 units, so the two faces, (next, next+1, next+2) and (next, next+3,
  // next+1), are big triangles.
  obj << "v -6000 -6000 -500\nv 6000 -6000 -500\nv 0 6000 -520\nv 0 0 -9000\n";
  obj << "f " << next << " " << next + 1 << " " << next + 2 << "\nf " << next << " " << next + 3 << " "
      << next + 1 << "\n";
  const std::string source = m_dir.file("terrain.obj");
  tess_test::writeFile(source, obj.str());
  const std::string mesh = writeMesh("mesh.nif");

  NifCollisionUtility engine;
  engine.setLogCallback(recordLog);
  ASSERT_EQ(engine.addCollision(source, mesh, m_templ), ADD_COLLISION_OK);
  const GeometryList reference = referenceGeometry(source);
  // Each usemtl block becomes its own geometry entry, including the repeated stone block.
  ASSERT_EQ(reference.size(), 4u);
  const WrittenCollisionReport report = checkWrittenCollision(mesh, reference);
  expectSound(report);
  // 2·(576 + 36 + 25) + 2 = 1276 triangles: two per grid quad plus the two big ones.
  EXPECT_EQ(report.decoded, 2 * (24 * 24 + 6 * 6 + 5 * 5) + 2);
  // Stone is listed once even though two blocks use it.
  EXPECT_EQ(report.materialCodes, (std::vector<uint32_t>{STONE, WOOD, DIRT}));

  const Chain chain = chainOf(nif::ReadNifTree(mesh));
  // The two dirt triangles must be stored as big triangles rather than inside any chunk.
  EXPECT_EQ(chain.data->GetNumBigTris(), 2u);
  for (const nif::bhkCMSDChunk& c : chain.data->GetChunks()) EXPECT_EQ(c.unknownShort1, 0xFFFF);
}

// Triangles in OBJ units, for comparing with what a conversion wrote.
struct ObjTriangle {
  float corners[3][3];
  uint32_t material;
};

// All triangles go into one geometry entry, each with three vertices of its own. Corners are
// scaled by 0.0143, multiplied in double and then narrowed to float.
GeometryList physicsGeometry(const std::vector<ObjTriangle>& triangles) {
  GeometryList list(1);
  for (const ObjTriangle& t : triangles) {
    // The current vertex count gives the indices of the three corners pushed next.
    const int first = list[0].m_vertices.getSize();
    for (const auto& c : t.corners)
      list[0].m_vertices.pushBack(hkVector4(float(double(c[0]) * 0.0143f), float(double(c[1]) * 0.0143f),
                                            float(double(c[2]) * 0.0143f)));
    // The material code goes into the triangle's fourth field, converted to int.
    list[0].m_triangles.expandOne().set(first, first + 1, first + 2, int(t.material));
  }
  return list;
}

// The fan of a convex face given by its 1-based corners into `v`.
void addFan(std::vector<ObjTriangle>& out, const std::vector<std::array<float, 3>>& v, std::vector<int> face,
            uint32_t material) {
  // Makes a fan from the first corner: triangle i uses corners 0, i and i+1, so {1, 5, 7, 3} gives
  // (1, 5, 7) and (1, 7, 3).
  for (size_t i = 1; i + 1 < face.size(); ++i) {
    ObjTriangle t{};
    for (int k = 0; k < 3; ++k)
      for (int a = 0; a < 3; ++a)
        t.corners[k][a] = v[size_t(face[k == 0 ? 0 : i + size_t(k) - 1] - 1)][size_t(a)];
    t.material = material;
    out.push_back(t);
  }
}

// OBJ files as modelling programs write them: shared vertex lists, polygons, relative corners,
// white space. Every face reaches the written collision whole, each triangle with its material.
TEST_F(RealConversion, ObjFilesAsModellersWriteThemKeepEveryFace) {
  const std::vector<std::array<float, 3>> cube = {{50, 50, -50}, {50, -50, -50}, {50, 50, 50},
                                                  {50, -50, 50}, {-50, 50, -50}, {-50, -50, -50},
                                                  {-50, 50, 50}, {-50, -50, 50}};
  const std::vector<std::vector<int>> cubeFaces = {{1, 5, 7, 3}, {4, 3, 7, 8}, {8, 7, 5, 6},
                                                   {6, 2, 4, 8}, {2, 1, 3, 4}, {6, 5, 1, 2}};
  std::string cubeText = "# exported cube\nmtllib cube.mtl\no Cube\n";
  for (const auto& v : cube)
    cubeText += "v " + std::to_string(v[0]) + " " + std::to_string(v[1]) + " " + std::to_string(v[2]) + "\n";
  // vt, vn and s lines appear so that the reader must skip them while reading faces written as
  // v/vt/vn.
  cubeText += "vt 0.625 0.5\nvt 0.875 0.5\nvt 0.875 0.75\nvt 0.625 0.75\n";
  for (const char* n : {"0 1 0", "0 0 1", "-1 0 0", "0 -1 0", "1 0 0", "0 0 -1"})
    cubeText += "vn " + std::string(n) + "\n";
  cubeText += "s 0\n";
  std::vector<ObjTriangle> cubeTriangles;
  // The material switches before the fourth face, which gives three stone faces and three wood
  // faces, matching the fan materials below.
  for (size_t f = 0; f < cubeFaces.size(); ++f) {
    if (f == 0) cubeText += "usemtl SKY_HAV_MAT_STONE\n";
    if (f == 3) cubeText += "usemtl SKY_HAV_MAT_WOOD\n";
    cubeText += "f";
    for (size_t k = 0; k < 4; ++k)
      cubeText +=
          " " + std::to_string(cubeFaces[f][k]) + "/" + std::to_string(k + 1) + "/" + std::to_string(f + 1);
    cubeText += "\n";
    addFan(cubeTriangles, cube, cubeFaces[f], f < 3 ? STONE : WOOD);
  }

  const std::vector<std::array<float, 3>> pyramid = {
      {-50, -50, 0}, {50, -50, 0}, {50, 50, 0}, {-50, 50, 0}, {0, 0, 80}};
  std::vector<ObjTriangle> pyramidTriangles;
  // The square base gives two triangles and each side face gives one.
  addFan(pyramidTriangles, pyramid, {1, 4, 3, 2}, WOOD);
  addFan(pyramidTriangles, pyramid, {1, 2, 5}, WOOD);
  addFan(pyramidTriangles, pyramid, {2, 3, 5}, WOOD);

  const ObjTriangle flat{{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}}, STONE};
  struct Case {
    const char* name;
    std::string text;
    std::vector<ObjTriangle> triangles;
    // The engine logs a single line when faces are split; it starts with this count.
    int split;  // faces of four or more corners
  };
  // The concave pentagon expects triangles that are not the fan from its first corner. That fan's
  // triangle (0,0), (400,0), (400,400) would cover the point (300,270), which lies in the notch
  // cut by the corner at (200,100).
  const Case cases[] = {
      {"quad",
       "v 0 0 0\nv 100 0 0\nv 100 100 0\nv 0 100 0\nf 1 2 3 4\n",
       {{{{0, 0, 0}, {100, 0, 0}, {100, 100, 0}}, STONE}, {{{0, 0, 0}, {100, 100, 0}, {0, 100, 0}}, STONE}},
       1},
      {"cube of quads over one vertex list, two materials", cubeText, cubeTriangles, 6},
      {"smoothing groups between the faces of one object",
       "g Box001\nv -50 -50 0\nv 50 -50 0\nv 50 50 0\nv -50 50 0\nv 0 0 80\n# 5 vertices\n"
       "vt 0 0 0\nvt 1 0 0\nvt 1 1 0\nvt 0 1 0\nvt 0.5 0.5 0\nusemtl SKY_HAV_MAT_WOOD\n"
       "s 2\nf 1/1 4/4 3/3 2/2\nf 1/1 2/2 5/5\ns 4\nf 2/2 3/3 5/5\n",
       pyramidTriangles, 1},
      {"indented vertex line", "v 0 0 0\n  v 100 0 0\nv 0 100 0\nv 0 0 100\nf 1 2 3\n", {flat}, 0},
      {"tabs after the keywords", "v\t0 0 0\nv\t100 0 0\nv\t0\t100\t0\nf\t1 2 3\n", {flat}, 0},
      {"relative corners", "v 0 0 0\nv 100 0 0\nv 0 100 0\nf -3 -2 -1\n", {flat}, 0},
      {"concave pentagon",
       "v 0 0 0\nv 400 0 0\nv 400 400 0\nv 200 100 0\nv 0 400 0\nusemtl SKY_HAV_MAT_WOOD\nf 1 2 3 4 5\n",
       {{{{400, 0, 0}, {400, 400, 0}, {200, 100, 0}}, WOOD},
        {{{200, 100, 0}, {0, 400, 0}, {0, 0, 0}}, WOOD},
        {{{200, 100, 0}, {0, 0, 0}, {400, 0, 0}}, WOOD}},
       1},
      {"face block mixing its own and earlier vertices",
       "v 0 0 0\nv 100 0 0\nv 0 100 0\nf 1 2 3\nusemtl SKY_HAV_MAT_WOOD\nv 0 0 100\nf 1 4 2\nf 4 1 3\n",
       {flat, {{{0, 0, 0}, {0, 0, 100}, {100, 0, 0}}, WOOD}, {{{0, 0, 100}, {0, 0, 0}, {0, 100, 0}}, WOOD}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    // Every case writes over the same source and mesh files.
    const std::string source = m_dir.file("source.obj");
    tess_test::writeFile(source, c.text);
    const std::string mesh = writeMesh("mesh.nif");
    NifCollisionUtility engine;
    engine.setLogCallback(recordLog);
    ASSERT_EQ(engine.addCollision(source, mesh, m_templ), ADD_COLLISION_OK);
    // The expected triangles are built by hand rather than taken from the reader, so the OBJ
    // parsing is checked as well.
    const WrittenCollisionReport report = checkWrittenCollision(mesh, physicsGeometry(c.triangles));
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.validatorErrors, "");
    EXPECT_EQ(report.decoded, int(c.triangles.size()));
    EXPECT_EQ(report.unreported, 0);
    EXPECT_EQ(report.unmatchedDecoded, 0);
    EXPECT_EQ(report.unmatchedSource, 0);
    EXPECT_EQ(report.wrongMaterial, 0);
    int splitLines = 0;
    // Every log line must be level 0; a line containing "corners w" counts as the split report.
    for (const Call& line : gLog) {
      EXPECT_EQ(line.first, 0) << line.second;
      if (line.second.find("corners w") != std::string::npos) {
        ++splitLines;
        EXPECT_EQ(line.second.rfind("OBJ: " + std::to_string(c.split) + " face", 0), 0u) << line.second;
      }
    }
    // One split line when any face had four or more corners, none otherwise.
    EXPECT_EQ(splitLines, c.split > 0 ? 1 : 0);
  }
}

TEST_F(RealConversion, NifSourceShapesInTheirRootFrame) {
  Ref<nif::NiTriShape> turned = boxShape("turned", 120.0f, {-60, -60, -60});
  // Only the upper-left 2×2 is set: a quarter turn in the x-y plane.
  nif::Matrix33 quarter;
  quarter.rows[0][0] = 0.0f;
  quarter.rows[0][1] = 1.0f;
  quarter.rows[1][0] = -1.0f;
  quarter.rows[1][1] = 0.0f;
  turned->SetLocalRotation(quarter);
  turned->SetLocalTranslation({300, 0, 10});
  Ref<nif::NiNode> scaled = makeNode({boxShape("inner", 40.0f), turned});
  scaled->SetLocalScale(1.5f);
  scaled->SetLocalTranslation({-500, 200, 0});
  Ref<nif::NiNode> root = makeNode({boxShape("floor", 800.0f, {-400, -400, -820}), scaled});
  // The root carries a translation so the test can show it is left out of the reference and the
  // output alike.
  root->SetLocalTranslation({1000, 1000, 1000});  // the root's own transform is not applied
  const std::string source = writeNif(m_dir.file("source.nif"), root);
  const std::string mesh = writeMesh("mesh.nif");

  NifCollisionUtility engine;
  engine.setLogCallback(recordLog);
  engine.setCollTypeHandling(COLL_TYPE_MESH_DATA);
  // With single material handling every triangle receives WOOD, as the materialCodes check
  // confirms.
  MaterialMap wood = {{-1, WOOD}};
  engine.setMaterialHandling(MAT_HANDLING_SINGLE, wood);
  ASSERT_EQ(engine.addCollision(source, mesh, m_templ), ADD_COLLISION_OK);

  // The reader is configured like the engine, so the reference holds the same transformed
  // triangles.
  NifCollisionUtility reader;
  reader.setCollTypeHandling(COLL_TYPE_MESH_DATA);
  reader.setMaterialHandling(MAT_HANDLING_SINGLE, wood);
  GeometryList reference;
  reader.getGeometryFromNifFile(source, reference);
  ASSERT_EQ(reference.size(), 3u);
  const WrittenCollisionReport report = checkWrittenCollision(mesh, reference);
  expectSound(report);
  // Three boxes of twelve triangles each.
  EXPECT_EQ(report.decoded, 36);
  EXPECT_EQ(report.materialCodes, std::vector<uint32_t>{WOOD});
}

TEST_F(RealConversion, NoTriangleLeftMeansNoCodeAndNothingWritten) {
  // Collinear corners only: the builder keeps no triangle, so no MOPP code exists.
  const std::string source = m_dir.file("flat.obj");
  // Every face has collinear corners, so both are degenerate.
  tess_test::writeFile(source, "v 0 0 0\nv 10 0 0\nv 20 0 0\nv 30 0 0\nf 1 2 3\nf 2 3 4\n");
  const std::string mesh = writeMesh("mesh.nif");
  // A snapshot of the mesh, used to show the refused conversion leaves the file byte for byte
  // unchanged.
  const std::string before = fileBytes(mesh);

  NifCollisionUtility engine;
  engine.setLogCallback(recordLog);
  EXPECT_EQ(engine.addCollision(source, mesh, m_templ), ADD_COLLISION_NO_GEOMETRY);
  ASSERT_FALSE(gLog.empty());
  // Level 2 is the last log line, and it names the filtering as the reason.
  EXPECT_EQ(gLog.back(), Call(2, "No collision triangles left after filtering degenerate triangles."));
  EXPECT_EQ(fileBytes(mesh), before);
}

TEST_F(RealConversion, TooManyBigVerticesIsRefusedBeforeAnythingIsWritten) {
  // Stacked big triangles, each with three corners of its own: 65538 big vertices.
  std::ostringstream obj;
  // 21846 triangles × 3 corners = 65538 big vertices, two over the 65536 limit in the message.
  const int count = 21846;
  for (int i = 0; i < count; ++i) {
    const float z = float(i);
    // Each triangle sits at its own height z = i, so no corner is shared; the 5000-unit legs make
    // every triangle big.
    obj << "v 0 0 " << z << "\nv 5000 0 " << z << "\nv 0 5000 " << z << "\n";
  }
  // Face i uses vertices 3i+1 to 3i+3.
  for (int i = 0; i < count; ++i) obj << "f " << 3 * i + 1 << " " << 3 * i + 2 << " " << 3 * i + 3 << "\n";
  const std::string source = m_dir.file("stack.obj");
  tess_test::writeFile(source, obj.str());
  const std::string mesh = writeMesh("mesh.nif");
  const std::string before = fileBytes(mesh);

  NifCollisionUtility engine;
  engine.setLogCallback(recordLog);
  EXPECT_EQ(engine.addCollision(source, mesh, m_templ), ADD_COLLISION_MESH_TOO_LARGE);
  ASSERT_FALSE(gLog.empty());
  EXPECT_EQ(gLog.back().first, 2);
  EXPECT_NE(gLog.back().second.find("too many big vertices (65538, at most 65536)"), std::string::npos)
      << gLog.back().second;
  EXPECT_EQ(fileBytes(mesh), before);
}

// Every game file with a compressed-mesh chain, converted with its own shapes and itself as template.
TEST(RealSampleConversion, EverySkyrimCompressedMeshFileConvertsWithItsOwnGeometry) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  tess_test::TempDir dir("samples");
  int converted = 0;
  std::set<std::string> movedBy;  // files whose rigid-body warning was logged
  for (const auto& entry : std::filesystem::directory_iterator(tess_test::sharedPath("nif/samples/le-cms"))) {
    if (entry.path().extension() != ".nif") continue;
    const std::string original = entry.path().string();
    SCOPED_TRACE(original);
    const std::string copy = dir.file(entry.path().filename().string());
    // Converting a copy leaves the original as the reference source and as the template. copy_file
    // carries the source's permissions over, so chmod makes sure the copy can be written.
    std::filesystem::copy_file(original, copy, std::filesystem::copy_options::overwrite_existing);
    ::chmod(copy.c_str(), 0644);

    MaterialMap stone = {{-1, STONE}};
    NifCollisionUtility reader;
    reader.setCollTypeHandling(COLL_TYPE_MESH_DATA);
    reader.setMaterialHandling(MAT_HANDLING_SINGLE, stone);
    GeometryList reference;
    reader.getGeometryFromNifFile(original, reference);

    gLog.clear();
    NifCollisionUtility engine;
    engine.setLogCallback(recordLog);
    engine.setCollTypeHandling(COLL_TYPE_MESH_DATA);
    engine.setMaterialHandling(MAT_HANDLING_SINGLE, stone);
    // The copy is both source and target, so the file is converted with its own shapes.
    const int32_t result = engine.addCollision(copy, copy, original);
    // A file without shapes must be refused as having no geometry.
    if (reference.empty()) {
      EXPECT_EQ(result, ADD_COLLISION_NO_GEOMETRY);
      continue;
    }
    // A template's chain hangs on its root; a file whose chain sits on a child node is no template.
    const Ref<nif::NiObject> root = nif::ReadNifTree(original);
    // A root that is not a BSFadeNode, or that has no chain, must be refused as a template.
    if (!nif::DynamicCast<nif::BSFadeNode>(root) || !chainOf(root).collision) {
      EXPECT_EQ(result, ADD_COLLISION_BAD_TEMPLATE);
      continue;
    }
    ASSERT_EQ(result, ADD_COLLISION_OK);
    // A successful conversion must log no level-2 line.
    for (const Call& line : gLog) EXPECT_NE(line.first, 2) << line.second;
    for (const Call& line : gLog)
      if (line.second.rfind("Template's rigid body ", 0) == 0)
        movedBy.insert(entry.path().filename().string());
    EXPECT_NO_THROW(nif::ReadNifFile(copy));
    // T-junction repair moves some vertices onto neighbouring edges, a few millimetres at most.
    const WrittenCollisionReport report = checkWrittenCollision(copy, reference, 0.005f);
    EXPECT_TRUE(report.complete);
    EXPECT_EQ(report.validatorErrors, "");
    EXPECT_EQ(report.unreported, 0);
    EXPECT_EQ(report.unmatchedDecoded, 0);
    EXPECT_EQ(report.unmatchedSource, 0);
    EXPECT_EQ(report.outsideBounds, 0);
    EXPECT_EQ(report.weldingCountsDiffer, 0);
    EXPECT_EQ(report.materialCodes, std::vector<uint32_t>{STONE});
    ++converted;
  }
  // At least seven samples must get through a full conversion.
  EXPECT_GE(converted, 7);
  // Templates whose bhkRigidBodyT carries a translation; the others have plain bodies.
  EXPECT_EQ(movedBy, (std::set<std::string>{"cf__Frost_BranchTreeCluster.nif",
                                            "cf__Frost_CoastDriftwood01.nif", "sdp_bedroll01.nif"}));
}

}  // namespace
