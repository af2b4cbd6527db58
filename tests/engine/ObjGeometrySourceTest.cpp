/*
 * Tests the reading of OBJ text into collision geometry, through
 * NifCollisionUtility::getGeometryFromObjFile and directly through ObjGeometryReader. The fixture
 * writes each text to a file in a temporary folder, loads the material list and sends every log
 * line into gLog. Each test then checks both the geometry list and the exact log entries: level 0
 * for the split notice, 1 for dropped-face warnings and 2 for a refused file. The cases cover
 * vertex scaling, blocks of faces and how OBJ's file-wide vertex numbers are rebased into each
 * block's own array, polygon splitting, dropped faces, materials, line length, bad vertex lines,
 * large and non-regular files, a randomized check, and the coordinate scanner against sscanf.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "EngineTestSupport.h"
#include "FloatBits.h"
#include "TempDir.h"
#include "engine/NifCollisionUtility.h"
#include "engine/ObjGeometryReader.h"
#include "engine/VennatMaterialList.h"
#include "settings/Configuration.h"

namespace {

using namespace Vennatrope;
using engine_test::Calls;
using engine_test::gLog;
using engine_test::recordLog;
using Triangles = std::vector<hkGeometry::Triangle>;

// Material every triangle carries when no catalogue material is in force; triangles store an int,
// so the unsigned constant is converted to compare equal.
const int kStone = int(0xDF02F237u);
// Material the catalogue gives SKY_HAV_MAT_WOOD, as the material test expects.
const int kWood = 365420259;

using tess_test::bits;

// Builds an expected triangle; most cases use no usemtl, so the material defaults to kStone.
hkGeometry::Triangle tri(int a, int b, int c, int material = kStone) {
  hkGeometry::Triangle t;
  t.set(a, b, c, material);
  return t;
}

// Copies the triangles into a std::vector so gtest can compare them with == and print them on
// failure.
Triangles trianglesOf(const hkGeometry& g) {
  return Triangles(g.m_triangles.begin(), g.m_triangles.end());
}

class ObjGeometrySource : public testing::Test {
 protected:
  // The material list must be loaded before reading, since usemtl names are looked up in it.
  void SetUp() override {
    gLog.clear();
    engine_test::loadMaterialList(m_dir.file("nif.xml"));
    m_engine.setLogCallback(recordLog);
  }
  // theMaterialList is global, so it is cleared so that the next test starts from a fresh load.
  void TearDown() override { theMaterialList.clear(); }

  // Reads `text` as an OBJ file into a fresh list.
  GeometryList read(const std::string& text) {
    // Every call overwrites the same file, so a test sees only the text it last passed.
    const std::string path = m_dir.file("source.obj");
    tess_test::writeFile(path, text);
    GeometryList out;
    const int32_t count = m_engine.getGeometryFromObjFile(path, out);
    // The returned count is the size of the whole list after appending; it equals the blocks read
    // here only because out starts empty.
    EXPECT_EQ(count, int32_t(out.size()));
    return out;
  }

  // Folder whose files the tests create and read.
  tess_test::TempDir m_dir{"obj"};
  NifCollisionUtility m_engine;
};

TEST_F(ObjGeometrySource, ScalesVerticesAndTakesTheDefaultMaterial) {
  // The fourth vertex reads as 1 and -2.5 with z 0, since the letters stop the first number.
  const GeometryList out = read(
      "v 0 0 0\n"
      "v 100 0 0\n"
      "v 0 100 0 1.0\n"  // a w coordinate is ignored
      "v 1abc -2.5 0\n"  // letters after a number end it, as C reads numbers
      "f 1 2 3\n");
  ASSERT_EQ(out.size(), 1u);
  const hkGeometry& g = out[0];
  ASSERT_EQ(g.m_vertices.getSize(), 4);
  // Each coordinate times the same scale the later tests compute as double(x) * 0.0143f; the w
  // lane is always 0.
  const uint32_t expected[4][4] = {
      {0, 0, 0, 0}, {0x3fb70a3du, 0, 0, 0}, {0, 0x3fb70a3du, 0, 0}, {0x3c6a4a8cu, 0xbd126e98u, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    for (int k = 0; k < 4; ++k) EXPECT_EQ(bits(g.m_vertices[i](k)), expected[i][k]) << "lane " << k;
  }
  EXPECT_EQ(trianglesOf(g), Triangles{tri(0, 1, 2)});
  // A clean file logs nothing at all, not even information.
  EXPECT_TRUE(gLog.empty());
}

// Expected content of one geometry: its vertex count and triangles.
struct Block {
  // Size of the block's own vertex array, which includes the earlier vertices its faces name.
  int vertices;
  Triangles triangles;
};

TEST_F(ObjGeometrySource, FaceBlocksAndCorners) {
  // Three vertices that most cases put before their faces.
  const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  struct Case {
    const char* name;
    std::string text;
    std::vector<Block> blocks;
    int dropped;    // faces named in the warning, 0 for no warning
    int split = 0;  // faces of four or more corners split, named in an information line
  };
  // Worked example, "relative corners": after the fourth vertex, "f -1 -2 -3" names vertices 4, 3,
  // 2; the block holds 4 first (index 0), then 3 and 2 as first named (1, 2), giving tri(0, 1, 2);
  // "f -4 -1 -3" names 1, 4, 2, and 1 is new (index 3), giving tri(3, 0, 2). In "corners beyond
  // the vertices read", vertex 3 is never named by the second block, so that block holds only 3
  // vertices.
  const Case cases[] = {
      {"corners with texture and normal indices", three + "f 1/1/1 2/2/2 3/3/3\n", {{3, {tri(0, 1, 2)}}}, 0},
      {"second block rebased",
       three + "f 1 2 3\n" + three + "f 4 5 6\nf 6 5 4\n",
       {{3, {tri(0, 1, 2)}}, {3, {tri(0, 1, 2), tri(2, 1, 0)}}},
       0},
      {"upper-case keywords", "V 0 0 0\nV 1 0 0\nV 0 1 0\nF 3 2 1\n", {{3, {tri(2, 1, 0)}}}, 0},
      {"windows line ends", "v 0 0 0\r\nv 1 0 0\r\nv 0 1 0\r\nf 1 2 3\r\n", {{3, {tri(0, 1, 2)}}}, 0},
      {"last line without line end", three + "f 1 2 3", {{3, {tri(0, 1, 2)}}}, 0},
      {"vertices after the last block are dropped", three + "f 1 2 3\nv 5 5 5\n", {{3, {tri(0, 1, 2)}}}, 0},
      // White space.
      {"leading blanks and tabs around keywords",
       "v 0 0 0\n  v 1 0 0\n\tV\t0 1 0\nv \t0 0 1\n \tf\t1 2 3\nf 4 3 2\n",
       {{4, {tri(0, 1, 2), tri(3, 2, 1)}}},
       0},
      {"blanks and tabs between corners", three + "f 1  2\t3 \n", {{3, {tri(0, 1, 2)}}}, 0},
      // Polygons.
      {"convex quad becomes a fan",
       three + "v 1 1 0\nf 1 2 4 3\n",
       {{4, {tri(0, 1, 3), tri(0, 3, 2)}}},
       0,
       1},
      {"corner repeated in a quad",
       three + "v 1 1 0\nf 1 2 2 4 3\nf 1 2 4 3 1\n",
       {{4, {tri(0, 1, 3), tri(0, 3, 2), tri(0, 1, 3), tri(0, 3, 2)}}},
       0,
       2},
      {"polygon of one corner repeated", three + "f 1 1 1 1\n", {{3, {tri(0, 0, 0), tri(0, 0, 0)}}}, 0, 1},
      {"triangle with a repeated corner kept as written", three + "f 1 2 2\n", {{3, {tri(0, 1, 1)}}}, 0},
      // OBJ numbering over the whole file.
      {"comment splits a block; the second takes the first's vertices",
       three + "f 1 2 3\n# note\nf 3 2 1\n",
       {{3, {tri(0, 1, 2)}}, {3, {tri(0, 1, 2)}}},
       0},
      {"shared vertex list with a material per block",
       three + "v 1 1 0\nf 1 2 3\nusemtl X\nf 2 4 3\nf 4 2 1\n",
       {{4, {tri(0, 1, 2)}}, {4, {tri(0, 1, 2), tri(1, 0, 3)}}},
       0},
      {"block mixing its own and earlier vertices",
       three + "f 1 2 3\nv 1 1 0\nv 2 2 0\nf 4 2 5\nf 3 5 1\n",
       {{3, {tri(0, 1, 2)}}, {5, {tri(0, 2, 1), tri(3, 1, 4)}}},
       0},
      {"relative corners count back from the last vertex read",
       three + "f -3 -2 -1\nv 1 1 0\nf -1 -2 -3\nf -4 -1 -3\n",
       {{3, {tri(0, 1, 2)}}, {4, {tri(0, 1, 2), tri(3, 0, 2)}}},
       0},
      {"zero and corners before the first vertex",
       three + "f 0 1 2\nf -4 1 2\nf 1 2 3\n",
       {{3, {tri(0, 1, 2)}}},
       2},
      {"corners beyond the vertices read",
       three + "f 1 2 4\nf 99999999999999999999 1 2\nf 1 2 3\nv 1 1 0\nf 1 2 4 5\nf 1 2 4\n",
       {{3, {tri(0, 1, 2)}}, {3, {tri(1, 2, 0)}}},
       3},
      {"fewer than three corners", three + "f 1 2\nf 1 2 \nf 1\nf \nf\nf 3 1 2\n", {{3, {tri(2, 0, 1)}}}, 5},
      {"corner that is no number", three + "f 1 x 3\nf 1 2 3 x\nf 1 2 3\n", {{3, {tri(0, 1, 2)}}}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The fixture clears the log once per test, so each case clears it again.
    gLog.clear();
    const GeometryList out = read(c.text);
    // ASSERT stops the case before out[i] and c.blocks[i] could be indexed out of step.
    ASSERT_EQ(out.size(), c.blocks.size());
    for (size_t i = 0; i < out.size(); ++i) {
      EXPECT_EQ(out[i].m_vertices.getSize(), c.blocks[i].vertices) << "block " << i;
      EXPECT_EQ(trianglesOf(out[i]), c.blocks[i].triangles) << "block " << i;
    }
    Calls split, warnings;
    // Level 0 lines are the split notice; every other level counts as a warning.
    for (const auto& line : gLog) (line.first == 0 ? split : warnings).push_back(line);
    // The notice's wording switches between singular and plural on the count of split faces.
    if (c.split == 0)
      EXPECT_TRUE(split.empty());
    else
      EXPECT_EQ(
          split,
          (Calls{{0, "OBJ: " + std::to_string(c.split) +
                         (c.split == 1 ? " face of four or more corners was split into triangles."
                                       : " faces of four or more corners were split into triangles.")}}));
    if (c.dropped == 0) {
      EXPECT_TRUE(warnings.empty());
    } else {
      // All dropped faces of a file are summed into one warning; only the ": N " count in it is
      // checked here.
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_EQ(warnings[0].first, 1);
      EXPECT_NE(warnings[0].second.find(": " + std::to_string(c.dropped) + " "), std::string::npos)
          << warnings[0].second;
    }
  }
}

// A block's own vertices come first, in file order, then the earlier vertices its faces name, in
// the order first named.
TEST_F(ObjGeometrySource, EarlierVerticesFollowABlocksOwnInTheOrderFirstNamed) {
  // Block 2 holds its own vertices 4 and 5 (indices 0, 1), then vertex 3 named by "f 4 3 5" (2).
  // "-1" in the last face is vertex 5, the last one read, and vertices 1 and 2 follow (3, 4). That
  // gives the x values 4, 5, 3, 1, 2 below.
  const GeometryList out = read("v 1 0 0\nv 2 0 0\nv 3 0 0\nf 1 2 3\nv 4 0 0\nv 5 0 0\nf 4 3 5\nf 1 -1 2\n");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(trianglesOf(out[0]), Triangles{tri(0, 1, 2)});
  EXPECT_EQ(trianglesOf(out[1]), (Triangles{tri(0, 2, 1), tri(3, 1, 4)}));
  const float xs[] = {4, 5, 3, 1, 2};
  ASSERT_EQ(out[1].m_vertices.getSize(), 5);
  for (int i = 0; i < 5; ++i) {
    const hkVector4& v = out[1].m_vertices[i];
    // The scale is applied in double and rounded to float, so the bits must match exactly.
    EXPECT_EQ(bits(v.x), bits(float(double(xs[i]) * 0.0143f))) << i;
    // ORing the bits checks that y, z and w are all exactly zero at once.
    EXPECT_EQ(bits(v.y) | bits(v.z) | bits(v.w), 0u) << i;
  }
  EXPECT_TRUE(gLog.empty());
}

// A file that gives no face at all says why; the faces it drops are counted by their fault.
TEST_F(ObjGeometrySource, SourcesWithoutAUsableFaceSayWhy) {
  const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const std::string noVertex = "a corner that names no vertex listed before it";
  const std::string zero = "a corner of 0 (vertex numbers start at 1)";
  // Text with an ELF-like header, so that no line starts with "v " or "f ".
  std::string binary =
      "\x7f"
      "ELF\x02\x01";
  // Bytes 1 to 251 only, so the text holds no NUL until the four added below.
  for (int i = 0; i < 600; ++i) binary += char((i * 37) % 251 + 1);
  // The last line starts with "f" but no blank follows it, so it is still no face line.
  binary += std::string(4, '\0') + "\nf\x01\x02";

  struct Case {
    const char* name;
    std::string text;
    std::string reason;
  };
  const Case cases[] = {
      {"empty", "", "the file is empty"},
      {"blanks and line ends only", "  \n\t\n\r\n\n",
       "it holds no vertex or face line (a line starting \"v \" or \"f \"): it is no OBJ text with geometry"},
      {"binary", binary,
       "it holds no vertex or face line (a line starting \"v \" or \"f \"): it is no OBJ text with geometry"},
      {"vertices only", three + "vn 0 0 1\n",
       "it holds 3 vertex lines but no face line (a line starting \"f \"), so no triangle"},
      {"corners out of range", three + "f 1 2 4\nf 99999999999999999999 1 2\nf -4 -3 -2\n",
       "none of its 3 faces could be used: 3 with " + noVertex + "; the first at line 4"},
      {"zero, letters, too few", three + "f 0 1 2\nf 1 0 2 3\nf a b c\nf 1 2\n",
       "none of its 4 faces could be used: 1 with fewer than three corners, 1 with a corner that is not a "
       "number, 2 with " +
           zero + "; the first at line 4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    const std::string path = m_dir.file("source.obj");
    EXPECT_TRUE(read(c.text).empty());
    // A refusal is a single level 2 line naming the path and the reason.
    EXPECT_EQ(gLog, (Calls{{2, "Reading the collision source '" + path + "' failed: " + c.reason}}));
  }
  // Some faces kept: a warning with the same breakdown, and the kept faces.
  gLog.clear();
  const GeometryList out = read(three + "f 1 2 3\nf 3 4 1\nf 1 0 2\nf 1 2\n");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(trianglesOf(out[0]), Triangles{tri(0, 1, 2)});
  EXPECT_EQ(gLog, (Calls{{1, "OBJ faces dropped: 3 (1 with fewer than three corners, 1 with " + zero +
                                 ", 1 with " + noVertex + "; the first at line 5)."}}));
}

TEST_F(ObjGeometrySource, MaterialsComeFromTheCatalogueAndEndWithTheirPart) {
  const std::string three = "v 0 0 0\nv 1 0 0\nv 0 1 0\n";
  const GeometryList out = read("usemtl SKY_HAV_MAT_WOOD\r\n" + three + "f 1 2 3\n"  // wood
                                + three + "f 4 5 6\n"  // back to stone after the block
                                + three +
                                "USEMTL SKY_HAV_MAT_WOOD\n"
                                "usemtl Unknown\n"
                                "f 7 8 9\n" +
                                three +
                                "usemtl SKY_HAV_MAT_WOOD \n"  // trailing blank: not a catalogue name
                                "f 10 11 12\n" +
                                three + "USEMTL SKY_HAV_MAT_WOOD\nf 13 14 15\n" + three +
                                " \tusemtl \t SKY_HAV_MAT_WOOD\nf 16 17 18\n"  // white space before the name
                                + "usemtl SKY_HAV_MAT_WOOD\nf 1 2 3\n"        // a block of earlier vertices
                                + "s 4\nf 3 2 1\n"  // goes on with the material before it
                                + "g next\nusemtl Unknown\nf 1 2 3\n");
  ASSERT_EQ(out.size(), 9u);
  // The expected materials, block by block. Block 0 is wood, with the CR stripped from its name.
  // Block 1 falls back to stone after new vertex lines. An unknown name, a trailing blank or a "g"
  // line gives stone. Upper-case keywords and leading blanks still give wood, and an "s" line
  // keeps the material of the block before it.
  const int expected[] = {kWood, kStone, kStone, kStone, kWood, kWood, kWood, kWood, kStone};
  for (size_t i = 0; i < out.size(); ++i)
    EXPECT_EQ(trianglesOf(out[i]), Triangles{tri(0, 1, 2, expected[i])}) << "block " << i;
}

TEST_F(ObjGeometrySource, LineLengthLimit) {
  const std::string first = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n";
  const std::string second = "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 4 5 6\n";
  // Builds a comment line of exactly `length` characters, not counting the line end.
  const auto comment = [](size_t length) { return "#" + std::string(length - 1, 'x'); };
  struct Case {
    const char* name;
    std::string text;
    size_t blocks;
    int failedLine;  // 0: read in full
  };
  // A line may hold 999 characters, with or without a carriage return, but not 1000. A refusal
  // drops every block, even those read before it, and names the long line.
  const Case cases[] = {
      {"999 characters", first + comment(999) + "\n" + second, 2, 0},
      {"999 characters and a carriage return", first + comment(999) + "\r\n" + second, 2, 0},
      {"999 characters at the end of the file", first + comment(999), 1, 0},
      {"1000 characters", first + comment(1000) + "\n" + second, 0, 5},
      {"1200 characters at the end of the file", first + comment(1200), 0, 5},
      {"long line inside a face block", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3" + std::string(1000, ' ') + "\n",
       0, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gLog.clear();
    const GeometryList out = read(c.text);
    EXPECT_EQ(out.size(), c.blocks);
    // A long line is reported as a level 2 error that names its line.
    if (c.failedLine == 0) {
      EXPECT_TRUE(gLog.empty());
    } else {
      ASSERT_EQ(gLog.size(), 1u);
      EXPECT_EQ(gLog[0].first, 2);
      EXPECT_NE(gLog[0].second.find("line " + std::to_string(c.failedLine)), std::string::npos)
          << gLog[0].second;
    }
  }
}

// A vertex line must give three finite numbers the builder can take; the file is refused at the
// first that does not, with its line. Letters after a number end it, as C reads numbers.
TEST_F(ObjGeometrySource, VertexLinesThatCannotBeUsedRefuseTheFile) {
  const std::string unreadable =
      "OBJ line 5 is a vertex line without three numbers (x y z) that can be read.";
  const std::string outOfRange =
      "OBJ line 5 has a vertex coordinate that is not a finite number within range.";
  const auto comma = [](const std::string& number) {
    return "OBJ line 5 has a number written with a decimal comma (\"" + number +
           "\"); OBJ numbers take a decimal point.";
  };
  struct Case {
    const char* vertex;
    std::string error;          // empty: read
    float x = 0, y = 0, z = 0;  // as read, before scaling
  };
  // Coordinates of 1e8 are taken and 2e8 is refused. Letters end a number, "1-2" reads as 1 and
  // -2, and a comma refuses the file only where, as these cases show, a number continues after it.
  const Case cases[] = {
      {"v nan 0 0", outOfRange},
      {"v 0 inf 0", outOfRange},
      {"v 0 0 -infinity", outOfRange},
      {"v 1e39 0 0", outOfRange},
      {"v 2e8 0 0", outOfRange},
      {"v 0 -2e8 0", outOfRange},
      {"v abc def ghi", unreadable},
      {"v 0 0", unreadable},
      {"v 1 2 x", unreadable},
      {"v ", unreadable},
      {"v 0x 1 2", unreadable},
      {"v 1e8 -1e8 1e8", "", 1e8f, -1e8f, 1e8f},
      {"v 1e-40 0 0", "", 1e-40f, 0, 0},
      {"v 7abc 0 0", "", 7, 0, 0},
      {"v 1.5x 2y 3z 4w", "", 1.5f, 2, 3},
      {"v 1-2 3 4", "", 1, -2, 3},  // as sscanf has always read it
      {"v 100,75 0,5 0,25", comma("100,75")},
      {"v\t0\t1\t-2,5", comma("-2,5")},
      {"v 1.5,25 0 0", comma("1.5,25")},
      {"v 1,5,2", comma("1,5,2")},
      {"v 1, 2, 3", "", 1, 2, 3},
      {"v 1 2 3 4,5", "", 1, 2, 3},  // a fourth number is not read
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vertex);
    gLog.clear();
    const GeometryList out = read("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n" + std::string(c.vertex) +
                                  "\nv 1 0 0\nv 0 1 0\nf 4 5 6\n");
    if (!c.error.empty()) {
      EXPECT_TRUE(out.empty());
      EXPECT_EQ(gLog, (Calls{{2, c.error}}));
      continue;
    }
    EXPECT_TRUE(gLog.empty());
    ASSERT_EQ(out.size(), 2u);
    // The line under test is the first vertex of the second block.
    const hkVector4& v = out[1].m_vertices[0];
    EXPECT_EQ(bits(v.x), bits(float(double(c.x) * 0.0143f)));
    EXPECT_EQ(bits(v.y), bits(float(double(c.y) * 0.0143f)));
    EXPECT_EQ(bits(v.z), bits(float(double(c.z) * 0.0143f)));
  }
}

TEST_F(ObjGeometrySource, AppendsToTheListAndReadsNothingWithoutAFile) {
  GeometryList out(1);
  // An empty path returns 0 and logs nothing, even though the list already holds one entry.
  EXPECT_EQ(m_engine.getGeometryFromObjFile("", out), 0);
  EXPECT_TRUE(gLog.empty());
  // A missing file returns the list's unchanged size and logs the system's reason.
  EXPECT_EQ(m_engine.getGeometryFromObjFile(m_dir.file("missing.obj"), out), 1);
  EXPECT_EQ(out.size(), 1u);
  EXPECT_EQ(gLog, (Calls{{2, "Reading the collision source '" + m_dir.file("missing.obj") +
                                 "' failed: No such file or directory"}}));
  gLog.clear();

  const std::string path = m_dir.file("one.obj");
  tess_test::writeFile(path, "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
  // The new block is appended after the existing entry, and the list's size is returned.
  EXPECT_EQ(m_engine.getGeometryFromObjFile(path, out), 2);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(trianglesOf(out[1]), Triangles{tri(0, 1, 2)});
  EXPECT_TRUE(gLog.empty());
}

// Files larger than the reading block: lines that straddle block ends are read whole.
TEST_F(ObjGeometrySource, ReadsFilesLargerThanOneReadingBlock) {
  std::string text;
  const int blocks = 3000;
  for (int b = 0; b < blocks; ++b) {
    text += "v " + std::to_string(b) + " 0 0\nv 0 " + std::to_string(b) + " 0\nv 0 0 1\n";
    text += "f " + std::to_string(3 * b + 1) + " " + std::to_string(3 * b + 2) + " " +
            std::to_string(3 * b + 3) + "\n# block end\n";
  }
  // More than 131072 bytes, so many lines cross the ends of the reading blocks.
  ASSERT_GT(text.size(), size_t(2) << 16);
  const GeometryList out = read(text);
  ASSERT_EQ(out.size(), size_t(blocks));
  // Every 97th block is sampled; each block's first vertex has x equal to its block number,
  // scaled.
  for (int b = 0; b < blocks; b += 97) {
    SCOPED_TRACE(b);
    EXPECT_EQ(trianglesOf(out[size_t(b)]), Triangles{tri(0, 1, 2)});
    EXPECT_EQ(bits(out[size_t(b)].m_vertices[0].x), bits(float(double(float(b)) * 0.0143f)));
  }
  EXPECT_TRUE(gLog.empty());
}

// Only regular files are read: a FIFO would block and a device never end.
TEST_F(ObjGeometrySource, AnythingButARegularFileIsRefusedWithTheReason) {
  const std::string fifo = m_dir.file("fifo.obj");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string folder = m_dir.file("folder.obj");
  std::filesystem::create_directory(folder);
  const std::string zero = m_dir.file("zero.obj");
  // A link to a character device, which would never reach end of file.
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string dangling = m_dir.file("dangling.obj");
  std::filesystem::create_symlink("nowhere/gone.obj", dangling);
  const std::pair<std::string, std::string> cases[] = {
      {fifo, "it is a FIFO (named pipe), not a regular file"},
      {folder, "it is a directory, not a regular file"},
      {zero, "the link's target '/dev/zero' is a character device, not a regular file"},
      {dangling, "the link's target 'nowhere/gone.obj' does not exist"},
      {m_dir.file("missing.obj"), "No such file or directory"},
  };
  for (const auto& [path, reason] : cases) {
    SCOPED_TRACE(path);
    gLog.clear();
    GeometryList out(1);
    // Each case leaves the list at its one entry and returns that size, with one level 2 line
    // giving the reason.
    EXPECT_EQ(m_engine.getGeometryFromObjFile(path, out), 1);
    EXPECT_EQ(gLog, (Calls{{2, "Reading the collision source '" + path + "' failed: " + reason}}));
  }
}

}  // namespace

// Whatever mix of vertex, face, material and other lines a file holds, every triangle read names
// vertices of its own geometry, and every face is either split into triangles or counted as dropped.
TEST(ObjGeometryReaderLines, RandomFilesNameOnlyVerticesOfTheirOwnGeometry) {
  // The fixed seed makes every generated file the same on each run.
  std::mt19937 random(99);
  const auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  const char* const others[] = {"", "# c", "s 1", "g part", "o thing", "vn 0 0 1", "usemtl X"};
  for (int file = 0; file < 3000; ++file) {
    std::string text;
    int vertices = 0;
    const int lines = 1 + pick(40);
    for (int line = 0; line < lines; ++line) {
      // Four kinds in ten are vertex lines, four are face lines and two are other lines.
      const int kind = pick(10);
      if (kind < 4) {
        text += std::string(pick(3) == 0 ? " \t" : "") + (pick(2) ? "v " : "V\t") + std::to_string(pick(9)) +
                " " + std::to_string(pick(9)) + " " + std::to_string(pick(9)) + "\n";
        ++vertices;
      } else if (kind < 8) {
        text += pick(2) ? "f" : "\tF";
        // The loop adds 1 to 8 corners, so faces with fewer than three corners occur too.
        for (int corner = pick(8); corner >= 0; --corner) {
          // Mostly numbers that exist, some out of range, relative or 0.
          const int number = pick(4) == 0 ? pick(2 * vertices + 3) - vertices - 1 : 1 + pick(vertices + 1);
          text += (pick(4) == 0 ? "\t" : " ") + std::to_string(number) + (pick(3) == 0 ? "/1/1" : "");
        }
        text += "\n";
      } else {
        text += std::string(others[pick(7)]) + "\n";
      }
    }
    SCOPED_TRACE(text);
    std::istringstream in(text);
    ObjGeometryReader reader(nullptr);
    ASSERT_EQ(reader.read(in), ObjGeometryReader::READ_OK);
    int triangles = 0;
    for (const hkGeometry& g : reader.geometries()) {
      triangles += g.m_triangles.getSize();
      for (const hkGeometry::Triangle& t : g.m_triangles)
        for (const int corner : {t.m_a, t.m_b, t.m_c}) {
          // Every corner must index the geometry's own vertex array, whatever numbering the file
          // used.
          ASSERT_GE(corner, 0);
          ASSERT_LT(corner, g.m_vertices.getSize());
        }
    }
    // Each face read gives at least one triangle.
    EXPECT_GE(triangles, reader.faceLines() - reader.droppedFaces().total());
  }
}

// The quick reading of vertex numbers gives exactly what sscanf("%f %f %f") gives: the count and
// every float's bits, for plain numbers of many shapes and for the texts it leaves to sscanf.
TEST(ObjCoordinates, ScanMatchesSscanf) {
  // Hand-picked texts come first: signs, hex, inf and nan, a bare exponent, commas, subnormals and
  // values at float's limits.
  std::vector<std::string> texts = {"0 0 0",
                                    "1 -2.5",
                                    "0 100 0 1.0",
                                    "-0 -0.0 .5",
                                    "5. 1.e3 -7.E-2",
                                    "1e39 0 0",
                                    "1e-40 0 0",
                                    "1e-50 0 0",
                                    "+1 2 3",
                                    "0x1p3 1 1",
                                    "inf 0 0",
                                    "nan 1 2",
                                    "1e 2 3",
                                    "1e+ 2 3",
                                    "1.5x 2 3",
                                    "1,5 2 3",
                                    "\t1\t2\t3",
                                    "  1   2   3  ",
                                    "1 2 3 trailing",
                                    "1-2 3 4",
                                    ". 1 2",
                                    "-. 1 2",
                                    "",
                                    " ",
                                    "1",
                                    "1 2",
                                    "\v1 2 3",
                                    "1 2 3\r",
                                    "000000000000000000000000000000001.25 2 3",
                                    "3.40282347e38 -3.40282357e38 3.4028236e38",
                                    "1.17549435e-38 1.4e-45 7e-46",
                                    "0.1000000000000000055511151231257827 2 3"};
  std::mt19937 random(12345);
  char buffer[128];
  for (int i = 0; i < 20000; ++i) {
    std::string text;
    for (int k = 0; k < 3; ++k) {
      const double mantissa = std::uniform_real_distribution<double>(-1.0, 1.0)(random);
      // Exponents from -140 to 130 reach subnormal floats and values beyond float's range.
      const double value = std::ldexp(mantissa, std::uniform_int_distribution<int>(-140, 130)(random));
      static const char* const formats[] = {"%g", "%.9g", "%.17g", "%e", "%.3f", "%.30g", "%.0f"};
      std::snprintf(buffer, sizeof buffer, formats[(i + k) % 7], value);
      text += (k > 0 ? " " : "") + std::string(buffer);
    }
    texts.push_back(text);
  }
  for (const std::string& text : texts) {
    for (const bool plain : {true, false}) {
      // Both arrays start with the same sentinels, so the outputs a short scan leaves untouched
      // are compared too.
      float expected[3] = {7.0f, 8.0f, 9.0f}, got[3] = {7.0f, 8.0f, 9.0f};
      const int n = std::sscanf(text.c_str(), "%f %f %f", &expected[0], &expected[1], &expected[2]);
      // The scan must match sscanf's count and bits on both its paths, with plain set and with it
      // cleared.
      EXPECT_EQ(ObjGeometryReader::scanCoordinates(text.c_str(), got, plain), n) << text;
      for (int k = 0; k < 3; ++k) EXPECT_EQ(bits(got[k]), bits(expected[k])) << text << " " << k;
    }
  }
  EXPECT_TRUE(ObjGeometryReader::decimalPointIsPlain());  // the tests run in the "C" locale
}
