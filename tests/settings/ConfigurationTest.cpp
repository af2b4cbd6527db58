/*
 * Tests that Configuration reads and writes its one-line settings file. The cases cover the
 * defaults written at exit on a first run, a round trip of every field, how values and lines are
 * parsed, the positions the tag readers report, and failed writes. setEveryField and
 * expectSameFields go together: one fills a record with values away from the defaults, and the
 * other compares records field by field. elementsOf and joined take a written file apart and put
 * it back together in a different order of elements.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "TempDir.h"
#include "settings/Configuration.h"

namespace {

using tess_test::readFile;
using tess_test::TempDir;
using tess_test::writeFile;
using Vennatrope::Configuration;
using Strings = std::vector<std::string>;

// The exact text a default record writes: a single line with no newline. The first-run test and
// saveConfig compare their file against it.
const std::string kDefaultText =
    "<Config><PathSkyrim></PathSkyrim><PathNifXML></PathNifXML><PathTemplate></PathTemplate>"
    "<LastTexture></LastTexture><LastTemplate></LastTemplate><DirSource></DirSource>"
    "<DirDestination></DirDestination><DirCollision></DirCollision><MatHandling>0</MatHandling>"
    "<VertexColorHandling>0</VertexColorHandling><UpdateTangentSpace>1</UpdateTangentSpace>"
    "<ReorderProperties>1</ReorderProperties><CollTypeHandling>1</CollTypeHandling>"
    "<CollMaterial>-553455049</CollMaterial><MaterialScan><MatScanTag>SkyrimHavokMaterial</MatScanTag>"
    "<MatScanName>SKY_HAV_</MatScanName><MatScanPrefixList><MatScanPrefix>Material</MatScanPrefix>"
    "</MatScanPrefixList><MatScanIgnoreList><MatScanIgnore>Unknown</MatScanIgnore></MatScanIgnoreList>"
    "</MaterialScan><DirectXView><ShowTexture>1</ShowTexture><ShowWireframe>0</ShowWireframe>"
    "<ShowColorWire>0</ShowColorWire><ForceDDS>0</ForceDDS><ColorWireframe>ffffffff</ColorWireframe>"
    "<ColorWireCollision>ffffff00</ColorWireCollision><ColorBackground>ff200020</ColorBackground>"
    "<ColorSelected>ffff00ff</ColorSelected><TexturePathList></TexturePathList></DirectXView></Config>";

// Every field set away from its default; strings carry markup characters and one is very long.
void setEveryField(Configuration& c) {
  // Markup characters in string values must come back unchanged after a write and a read.
  c.PathSkyrim = "C:\\Games\\Skyrim <LE> & more";
  c.PathTemplate = "/data/templates/&amp;/<x>";
  // A 30000-character value checks that long strings are neither cut nor lost.
  c.PathNifXML = std::string(30000, 'n') + "/nif.xml";
  c.LastTexture = "tex>ture";
  c.LastTemplate = "fade<node>.nif";
  c.DirSource = "src&";
  c.DirDestination = "dst\\";
  c.DirCollision = "coll dir/";
  c.MatScanTag = "OtherMaterial";
  c.MatScanName = "OTHER_";
  // The empty middle entry is written as an empty MatScanPrefix element, which the write test
  // searches for.
  c.MatScanPrefix = {"Mat", "", "Material"};
  c.MatScanIgnore = {"Unknown", "Dummy"};
  c.DirTexturePath = {"textures/a", "textures/<b>"};
  // Written as lowercase hex without leading zeros, "ab12". The zero on the next line is written
  // as "0".
  c.ColorWireframe = 0x0000AB12u;
  c.ColorWireCollision = 0u;
  // The top bit is set, so the whole unsigned 32-bit range has to survive.
  c.ColorBackground = 0x80000001u;
  c.ColorSelected = 0x12345678u;
  c.CollMaterial = 131151687;
  c.MatHandling = -2;
  c.VertexColorHandling = 7;
  // The largest int32, 2147483647.
  c.CollTypeHandling = 2147483647;
  c.UpdateTangentSpace = false;
  c.ReorderProperties = false;
  c.ShowTexture = false;
  c.ShowWireframe = true;
  c.ShowColorWire = true;
  c.ForceDDS = true;
}

void expectSameFields(const Configuration& a, const Configuration& b) {
  EXPECT_EQ(a.PathSkyrim, b.PathSkyrim);
  EXPECT_EQ(a.PathTemplate, b.PathTemplate);
  EXPECT_EQ(a.PathNifXML, b.PathNifXML);
  EXPECT_EQ(a.LastTexture, b.LastTexture);
  EXPECT_EQ(a.LastTemplate, b.LastTemplate);
  EXPECT_EQ(a.DirSource, b.DirSource);
  EXPECT_EQ(a.DirDestination, b.DirDestination);
  EXPECT_EQ(a.DirCollision, b.DirCollision);
  EXPECT_EQ(a.MatScanTag, b.MatScanTag);
  EXPECT_EQ(a.MatScanName, b.MatScanName);
  EXPECT_EQ(a.MatScanPrefix, b.MatScanPrefix);
  EXPECT_EQ(a.MatScanIgnore, b.MatScanIgnore);
  EXPECT_EQ(a.DirTexturePath, b.DirTexturePath);
  EXPECT_EQ(a.ColorWireframe, b.ColorWireframe);
  EXPECT_EQ(a.ColorWireCollision, b.ColorWireCollision);
  EXPECT_EQ(a.ColorBackground, b.ColorBackground);
  EXPECT_EQ(a.ColorSelected, b.ColorSelected);
  EXPECT_EQ(a.CollMaterial, b.CollMaterial);
  EXPECT_EQ(a.MatHandling, b.MatHandling);
  EXPECT_EQ(a.VertexColorHandling, b.VertexColorHandling);
  EXPECT_EQ(a.CollTypeHandling, b.CollTypeHandling);
  EXPECT_EQ(a.UpdateTangentSpace, b.UpdateTangentSpace);
  EXPECT_EQ(a.ReorderProperties, b.ReorderProperties);
  EXPECT_EQ(a.ShowTexture, b.ShowTexture);
  EXPECT_EQ(a.ShowWireframe, b.ShowWireframe);
  EXPECT_EQ(a.ShowColorWire, b.ShowColorWire);
  EXPECT_EQ(a.ForceDDS, b.ForceDDS);
}

// Splits the one-line file into its elements, dropping the grouping tags.
Strings elementsOf(const std::string& text) {
  // Container tags that hold other elements. They are skipped, so only leaf elements and list
  // entries are returned.
  static const Strings grouping = {"Config",      "MaterialScan",   "MatScanPrefixList", "MatScanIgnoreList",
                                   "DirectXView", "TexturePathList"};
  Strings elements;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nameEnd = text.find('>', pos);
    // pos always sits on a '<', so the name is the text between '<' and the next '>'.
    const std::string name = text.substr(pos + 1, nameEnd - pos - 1);
    // Closing tags and container opening tags are stepped over just past their '>'. An empty
    // container such as TexturePathList therefore yields nothing.
    if (name[0] == '/' || std::find(grouping.begin(), grouping.end(), name) != grouping.end()) {
      pos = nameEnd + 1;
      continue;
    }
    const std::string close = "</" + name + ">";
    // The element runs to its own closing tag. For "<A>x</A>" at 0: nameEnd is 2, the close "</A>"
    // is found at 4, and end is 8.
    const std::size_t end = text.find(close, nameEnd) + close.size();
    elements.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return elements;
}

std::string joined(const Strings& parts, const std::string& separator = "") {
  std::string out;
  // The separator goes only between parts. For {"a","b"} with "," the result is "a,b".
  for (const std::string& p : parts) out += (out.empty() ? "" : separator) + p;
  return out;
}

TEST(ConfigurationFile, FirstRunWritesTheDefaultsAtExitAndALoadedFileIsLeftAlone) {
  TempDir dir("config");
  const std::string path = dir.file("Tessovarin.xml");
  {
    Configuration config;
    EXPECT_FALSE(config.readConfig(path));
    EXPECT_EQ(config.configPath, path);
    // While the record is alive, nothing is on disk yet; the defaults appear only after it is
    // destroyed.
    EXPECT_FALSE(std::filesystem::exists(path));
  }
  EXPECT_EQ(readFile(path), kDefaultText);

  // An empty file opens: loaded, defaults kept, nothing written at exit.
  writeFile(path, "");
  {
    Configuration config;
    EXPECT_TRUE(config.readConfig(path));
    config.PathSkyrim = "changed";
    // The expected record is all defaults, lists included, plus the one change. A file with no
    // lines replaces nothing.
    expectSameFields(config, [] {
      Configuration d;
      d.PathSkyrim = "changed";
      return d;
    }());
  }
  // A record that was read does not write at exit by itself, so the change is lost.
  EXPECT_EQ(readFile(path), "");
  // No temporary file with a .tmp suffix remains.
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  // Asked to, a record that was read writes at exit as well.
  {
    Configuration config;
    EXPECT_TRUE(config.readConfig(path));
    config.PathSkyrim = "changed";
    // writeAtExit makes a record that was read write at exit too.
    config.writeAtExit();
  }
  Configuration read;
  EXPECT_TRUE(read.readConfig(path));
  EXPECT_EQ(read.PathSkyrim, "changed");
}

TEST(ConfigurationFile, EveryFieldSurvivesAWriteAndRead) {
  TempDir dir("config");
  const std::string path = dir.file("settings.xml");
  Configuration written;
  setEveryField(written);
  ASSERT_TRUE(written.writeConfig(path));
  const std::string text = readFile(path);
  EXPECT_EQ(text.find('\n'), std::string::npos);
  // Colours are lowercase hex with no padding: 0x0000AB12 becomes "ab12" and 0 becomes "0".
  EXPECT_NE(text.find("<ColorWireframe>ab12</ColorWireframe><ColorWireCollision>0</ColorWireCollision>"),
            std::string::npos);
  EXPECT_NE(text.find("<MatScanPrefix></MatScanPrefix>"), std::string::npos);

  Configuration read;
  ASSERT_TRUE(read.readConfig(path));
  expectSameFields(read, written);
  // loaded is set by a successful read.
  EXPECT_TRUE(read.loaded);

  // Elements sorted by name and without the grouping tags read the same (list entries keep their
  // order among themselves).
  Strings elements = elementsOf(text);
  // There are 24 scalars: 10 strings, 4 colours, 4 integers and 6 booleans.
  ASSERT_EQ(elements.size(), 31u);  // 24 scalar elements and 3 + 2 + 2 list entries
  // Sorts by the tag text before '>' in descending order. Because the sort is stable, list entries
  // with the same tag keep their relative order.
  std::stable_sort(elements.begin(), elements.end(), [](const std::string& a, const std::string& b) {
    return a.substr(0, a.find('>')) > b.substr(0, b.find('>'));
  });
  // The file is rejoined with no separator, so it stays a single line without any container tags.
  writeFile(path, joined(elements));
  Configuration reordered;
  ASSERT_TRUE(reordered.readConfig(path));
  expectSameFields(reordered, written);
}

TEST(ConfigurationFile, LinesAndValuesReadAsTheFileSays) {
  struct Case {
    const char* name;
    std::string file;
    std::function<void(Configuration&)> expect;  // applied to a default record
  };
  const std::vector<Case> cases = {
      {"only PathSkyrim empties the lists", "<PathSkyrim>C:\\Skyrim</PathSkyrim>",
       [](Configuration& c) {
         // A non-empty line replaces each list with the entries it holds. This line holds none, so
         // both default lists end up empty.
         c.PathSkyrim = "C:\\Skyrim";
         c.MatScanPrefix.clear();
         c.MatScanIgnore.clear();
       }},
      {"empty prefix group stays empty",
       "<Config><MaterialScan><MatScanPrefixList></MatScanPrefixList><MatScanIgnoreList><MatScanIgnore>X"
       "</MatScanIgnore><MatScanIgnore>Y</MatScanIgnore></MatScanIgnoreList></MaterialScan></Config>",
       [](Configuration& c) {
         // An empty container gives an empty list. It does not keep the default prefix "Material".
         c.MatScanPrefix.clear();
         c.MatScanIgnore = {"X", "Y"};
       }},
      {"two lines: scalars from the last line holding them, lists from the last line",
       "<PathSkyrim>first</PathSkyrim><PathTemplate>t</PathTemplate><DirTexturePath>a</DirTexturePath>\n"
       "<PathSkyrim>second</PathSkyrim><MatScanPrefix>p</MatScanPrefix>",
       [](Configuration& c) {
         // PathTemplate from the first line survives because the second line has no PathTemplate.
         // DirTexturePath "a" does not survive, because lists come only from the last line.
         c.PathSkyrim = "second";
         c.PathTemplate = "t";
         c.MatScanPrefix = {"p"};
         c.MatScanIgnore.clear();
       }},
      {"empty lines change nothing", "\n\n\n", [](Configuration&) {}},
      {"empty lines around one line", "\n<ForceDDS>1</ForceDDS>\n\n",
       [](Configuration& c) {
         // Empty lines are skipped: only the one non-empty line replaces the lists.
         c.ForceDDS = true;
         c.MatScanPrefix.clear();
         c.MatScanIgnore.clear();
       }},
      {"booleans are true only for the number 1",
       "<UpdateTangentSpace>2</UpdateTangentSpace><ReorderProperties>true</ReorderProperties>"
       "<ShowWireframe> 1</ShowWireframe><ShowColorWire>01</ShowColorWire><ShowTexture>1x</ShowTexture>"
       "<MatScanPrefix>keep</MatScanPrefix><MatScanIgnore>keep</MatScanIgnore>",
       [](Configuration& c) {
         // A boolean is true only when its text reads as the integer 1 the way atoi reads it. "
         // 1", "01" and "1x" give true, while "2" and "true" give false, which overrides the true
         // defaults.
         c.UpdateTangentSpace = false;
         c.ReorderProperties = false;
         c.ShowWireframe = true;
         c.ShowColorWire = true;
         c.ShowTexture = true;
         c.MatScanPrefix = {"keep"};
         c.MatScanIgnore = {"keep"};
       }},
      {"integers as atoi reads them",
       "<MatHandling>abc</MatHandling><VertexColorHandling>  -12xyz</VertexColorHandling>"
       "<CollTypeHandling>+3</CollTypeHandling><CollMaterial>3741512247</CollMaterial>"
       "<MatScanPrefix>keep</MatScanPrefix><MatScanIgnore>keep</MatScanIgnore>",
       [](Configuration& c) {
         // "abc" gives 0, leading spaces and trailing letters are ignored, and "+3" gives 3. The
         // expected CollMaterial equals both the default and 3741512247 − 4294967296.
         c.MatHandling = 0;
         c.VertexColorHandling = -12;
         c.CollTypeHandling = 3;
         c.CollMaterial = -553455049;
         c.MatScanPrefix = {"keep"};
         c.MatScanIgnore = {"keep"};
       }},
      {"colours in either case; no digits keeps the colour",
       "<ColorWireframe>FF00AB</ColorWireframe><ColorWireCollision>  abCD</ColorWireCollision>"
       "<ColorBackground>zz</ColorBackground><ColorSelected>123456789</ColorSelected>"
       "<MatScanPrefix>keep</MatScanPrefix><MatScanIgnore>keep</MatScanIgnore>",
       [](Configuration& c) {
         // Hex is read in either case and after leading spaces. Both "zz" and the nine-digit
         // "123456789" are expected to leave their colours at the defaults.
         c.ColorWireframe = 0xFF00ABu;
         c.ColorWireCollision = 0xABCDu;
         c.MatScanPrefix = {"keep"};
         c.MatScanIgnore = {"keep"};
       }},
      {"closing key too early reads as empty; an unclosed element is absent",
       "<PathSkyrim>PathSkyrim><DirSource>open only<MatScanPrefix>keep</MatScanPrefix>"
       "<MatScanIgnore>keep</MatScanIgnore><PathTemplate>x</PathTemplate>",
       [](Configuration& c) {
         // The reader looks for the key "PathSkyrim>" and then its next occurrence, which here
         // follows at once, so the value is empty. DirSource never has a second "DirSource>", so
         // it keeps its default.
         c.PathSkyrim = "";
         c.PathTemplate = "x";
         c.MatScanPrefix = {"keep"};
         c.MatScanIgnore = {"keep"};
       }},
  };
  TempDir dir("config");
  const std::string path = dir.file("settings.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, c.file);
    Configuration read;
    read.PathSkyrim = "before";  // shows whether a scalar was overwritten
    EXPECT_TRUE(read.readConfig(path));
    Configuration expected;
    expected.PathSkyrim = "before";
    // The case's expectation is applied to a default record that has PathSkyrim set to "before".
    c.expect(expected);
    expectSameFields(read, expected);
  }
}

TEST(ConfigurationTags, FindPositionsAndLeaveMissesUntouched) {
  Configuration c;
  const std::string line = "<A>one</A><B>7</B><A>two</A><A>three";
  std::string text = "unchanged";
  std::size_t out = 99;
  EXPECT_TRUE(c.readTagString(line, "A>", text, out, 0));
  EXPECT_EQ(text, "one");
  // 10 is the position just past the closing "</A>" of "<A>one</A>".
  EXPECT_EQ(out, 10u);
  EXPECT_TRUE(c.readTagString(line, "A>", text, out, out));
  EXPECT_EQ(text, "two");
  // The search starts at 10, skips "<B>7</B>" at 10–17, finds "<A>two</A>" at 18–27, and ends at
  // 28.
  EXPECT_EQ(out, 28u);

  // Only an opening key is left after position 28: a miss changes nothing.
  text = "unchanged";
  EXPECT_FALSE(c.readTagString(line, "A>", text, out, out));
  EXPECT_EQ(text, "unchanged");
  EXPECT_EQ(out, 28u);
  int32_t number = 5;
  // A key that does not occur leaves the number and returns false.
  EXPECT_FALSE(c.readTagInt(line, "C>", number, out, 0));
  EXPECT_EQ(number, 5);

  Strings list = {"old"};
  out = 99;
  // Every closing occurrence from the start position onward goes into the list, replacing "old".
  // The out position is not touched, so it stays 99.
  EXPECT_TRUE(c.readTagList(line, "A>", list, out, 0));
  EXPECT_EQ(list, (Strings{"one", "two"}));
  EXPECT_EQ(out, 99u);
  EXPECT_TRUE(c.readTagList(line, "A>", list, out, 10));
  EXPECT_EQ(list, (Strings{"two"}));
  // No "B>" occurs after position 20. The list is still cleared even though the result is false.
  EXPECT_FALSE(c.readTagList(line, "B>", list, out, 20));
  EXPECT_TRUE(list.empty());

  // A one-character key whose closing occurrence directly follows the opening one.
  EXPECT_TRUE(c.readTagString(">>", ">", text, out, 0));
  EXPECT_EQ(text, "");
  EXPECT_EQ(out, 2u);
}

TEST(ConfigurationFile, WriteFailuresReportFalseAndKeepTheOldFile) {
  TempDir dir("config");
  Configuration config;
  setEveryField(config);

  // The parent folder does not exist, so the write fails.
  EXPECT_FALSE(config.writeConfig(dir.file("missing-folder/settings.xml")));

  // The target is a folder: nothing can replace it.
  const std::string folder = dir.file("taken");
  std::filesystem::create_directory(folder);
  EXPECT_FALSE(config.writeConfig(folder));
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  EXPECT_FALSE(std::filesystem::exists(folder + ".tmp"));

  // A successful write replaces the old content completely.
  const std::string path = dir.file("settings.xml");
  // The old file is much longer than the new text, so an exact match below shows that no tail
  // remains.
  writeFile(path, std::string(100000, 'x'));
  EXPECT_TRUE(config.writeConfig(path));
  EXPECT_EQ(readFile(path), config.toText());
  EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

  Configuration unnamed;
  // saveConfig needs configPath. With none set it returns false.
  EXPECT_FALSE(unnamed.saveConfig());
  unnamed.configPath = path;
  EXPECT_TRUE(unnamed.saveConfig());
  EXPECT_EQ(readFile(path), kDefaultText);
}

}  // namespace
