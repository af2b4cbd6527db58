/*
 * Tests how VennatMaterialList scans a niftools-style XML description for one enumeration of
 * materials. Each test writes a file into a TempDir and runs initializeMaterialMap with a
 * Configuration, or with the process-wide one. It then checks three things: the message list,
 * whose entries start with "^" and a digit; the catalogue from getMaterials, which iterates in
 * name order as the expected tables assume; and getMaterialCode lookups, which give 0 for any name
 * that was not kept. The scan reads only the first enumeration whose header matches, takes options
 * whose name starts with the scan key, and strips a display prefix. A later scan replaces both the
 * catalogue and the messages.
 */
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "TempDir.h"
#include "engine/VennatMaterialList.h"
#include "settings/Configuration.h"

namespace {

using tess_test::TempDir;
using tess_test::writeFile;
using Vennatrope::Configuration;
using Vennatrope::VennatMaterialList;
using Strings = std::vector<std::string>;

// Both header forms must be recognised; the second carries an extra attribute after
// storage="uint".
const char* const kOldHeader = "  <enum name=\"SkyrimHavokMaterial\" storage=\"uint\">";
const char* const kCurrentHeader =
    "  <enum name=\"SkyrimHavokMaterial\" storage=\"uint\" versions=\"#SKY_AND_LATER#\">";

// A small description file: an enumeration before ours, ours, and one more after its end.
std::string nifXml(const std::string& header) {
  // Traps for the scan: a stray closing tag before anything opens, and a non-matching enumeration
  // holding a SKY_HAV_MAT_ option. Inside ours are an entry whose text is filtered out, one with a
  // foreign name, a duplicate name, and lines broken by a missing quote, a missing closing tag or
  // a wrong attribute. After the end come an option and a second matching header, and neither may
  // be read.
  return "<?xml version=\"1.0\"?>\n"
         "<niftoolsxml version=\"0.7.1.0\">\n"
         "</enum>\n"
         "  <enum name=\"OtherMaterial\" storage=\"uint\">\n"
         "    <option value=\"5\" name=\"SKY_HAV_MAT_BEFORE\">Before</option>\n"
         "  </enum>\n" +
         header +
         "\n"
         "    Skyrim collision materials.\n"
         "    <option value=\"3741512247\" name=\"SKY_HAV_MAT_STONE\">Stone</option>\n"
         "    <option value=\"-1\" name=\"SKY_HAV_MAT_ALL\">Material  All Bits</option>\n"
         "    <option value=\"131151687\" name=\"SKY_HAV_MAT_STONE_STAIRS\">Material Stone Stairs</option>\n"
         "    <option value=\"365420259\" name=\"SKY_HAV_MAT_X\">An Unknown one</option>\n"
         "    <option value=\"7\" name=\"OTHER_MAT_PLAIN\">Not ours</option>\n"
         "    <option value=\"-553455049\" name=\"SKY_HAV_MAT_DUP\">First</option>\n"
         "    <option value=\"42\" name=\"SKY_HAV_MAT_DUP\">Second</option>\n"
         "    <option value=\"9\" name=\"SKY_HAV_MAT_NO_END>Broken</option>\n"
         "    <option value=\"9\" name=\"SKY_HAV_MAT_NO_CLOSE\">Broken\n"
         "    <option value=\"9\" title=\"SKY_HAV_MAT_NO_NAME\">Broken</option>\n"
         "    <option value=\"1\" name=\"SKY_HAV_MAT_MATERIAL\">Materials</option>\n"
         "  </enum>\n"
         "    <option value=\"1\" name=\"SKY_HAV_MAT_AFTER\">After</option>\n" +
         header +
         "\n"
         "    <option value=\"2\" name=\"SKY_HAV_MAT_SECOND_ENUM\">Second enum</option>\n"
         "  </enum>\n"
         "</niftoolsxml>\n";
}

// The exact messages for nifXml under default settings: "Material" is cut from the front of the
// display text and the rest trimmed, so "Materials" becomes "s". Each of the two SKY_HAV_MAT_DUP
// options logs its own line, yet the count says 5.
Strings scanMessages(const std::string& path) {
  return {"^0Opening '" + path + "': OK",           "^4added: SKY_HAV_MAT_STONE => 'Stone'",
          "^4added: SKY_HAV_MAT_ALL => 'All Bits'", "^4added: SKY_HAV_MAT_STONE_STAIRS => 'Stone Stairs'",
          "^4added: SKY_HAV_MAT_DUP => 'First'",    "^4added: SKY_HAV_MAT_DUP => 'Second'",
          "^4added: SKY_HAV_MAT_MATERIAL => 's'",   "^0materials found: 5"};
}

TEST(VennatMaterialList, ScansTheEnumerationWithEitherHeaderForm) {
  struct Entry {
    const char* name;
    uint32_t code;
    const char* text;
  };
  // Listed in name order, matching the catalogue's iteration. The duplicate keeps its later option
  // (42, "Second"), and 0xDF02F237 is 3741512247.
  const Entry expected[] = {
      {"SKY_HAV_MAT_ALL", 0xFFFFFFFFu, "All Bits"},
      {"SKY_HAV_MAT_DUP", 42u, "Second"},
      {"SKY_HAV_MAT_MATERIAL", 1u, "s"},
      {"SKY_HAV_MAT_STONE", 0xDF02F237u, "Stone"},
      {"SKY_HAV_MAT_STONE_STAIRS", 131151687u, "Stone Stairs"},
  };
  TempDir dir("materials");
  const std::string path = dir.file("nif.xml");
  for (const char* header : {kOldHeader, kCurrentHeader}) {
    SCOPED_TRACE(header);
    writeFile(path, nifXml(header));
    VennatMaterialList list;
    list.initializeMaterialMap(path, Configuration());
    // No message appears for the filtered, foreign or broken options, nor for anything outside the
    // enumeration.
    EXPECT_EQ(list.getMessages(), scanMessages(path));

    ASSERT_EQ(list.getMaterials().size(), std::size(expected));
    auto it = list.getMaterials().begin();
    for (const Entry& e : expected) {
      EXPECT_EQ(it->first, e.name);
      EXPECT_EQ(it->second.name, e.name);
      EXPECT_EQ(it->second.materialCode, e.code) << e.name;
      EXPECT_EQ(it->second.displayText, e.text);
      ++it;
    }
    EXPECT_EQ(list.getMaterialCode("SKY_HAV_MAT_STONE"), 0xDF02F237u);
    // Lookups are exact and case-sensitive; a prefix of a name, or a name found only outside the
    // enumeration, gives 0.
    EXPECT_EQ(list.getMaterialCode("sky_hav_mat_stone"), 0u);
    EXPECT_EQ(list.getMaterialCode("SKY_HAV_MAT_STON"), 0u);
    EXPECT_EQ(list.getMaterialCode("SKY_HAV_MAT_BEFORE"), 0u);
    EXPECT_EQ(list.getMaterialCode("SKY_HAV_MAT_AFTER"), 0u);
    EXPECT_EQ(list.getMaterials().size(), std::size(expected));  // lookups insert nothing

    // A second scan gives the same catalogue and only its own messages.
    list.initializeMaterialMap(path, Configuration());
    EXPECT_EQ(list.getMessages(), scanMessages(path));
    EXPECT_EQ(list.getMaterials().size(), std::size(expected));
  }
}

// The tag must be followed by storage="uint" and then a space or '>'; a header cut off at the line
// end, a longer storage type or a longer enum name is not accepted.
TEST(VennatMaterialList, HeaderMustEndAfterTheStorageAttribute) {
  struct Case {
    const char* header;
    bool found;
  };
  const Case cases[] = {
      {"<enum name=\"SkyrimHavokMaterial\" storage=\"uint\">", true},
      {"<enum name=\"SkyrimHavokMaterial\" storage=\"uint\" versions=\"20.2.0.7\">", true},
      {"<enum name=\"SkyrimHavokMaterial\" storage=\"uint\"  >", true},
      {"<enum name=\"SkyrimHavokMaterial\" storage=\"uint\"", false},
      {"<enum name=\"SkyrimHavokMaterial\" storage=\"uint8\">", false},
      {"<enum name=\"SkyrimHavokMaterialEx\" storage=\"uint\">", false},
      {"<enum name=\"SkyrimHavokMaterial\" storage=\"ushort\">", false},
  };
  TempDir dir("materials");
  const std::string path = dir.file("nif.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    writeFile(path,
              std::string(c.header) + "\n<option value=\"1\" name=\"SKY_HAV_MAT_A\">A</option>\n</enum>\n");
    VennatMaterialList list;
    list.initializeMaterialMap(path, Configuration());
    EXPECT_EQ(list.getMaterialCode("SKY_HAV_MAT_A"), c.found ? 1u : 0u);
    // A header that is found gives level 0 on the count line, while finding nothing gives level 1.
    EXPECT_EQ(list.getMessages().back(), c.found ? "^0materials found: 1" : "^1materials found: 0");
  }
}

// The value text is truncated toward zero and reduced modulo 2^32. For example -12.9 becomes -12,
// which is 0xFFFFFFF4, and 4294967298 becomes 2. Text that is not a number, or is out of range,
// NaN, infinite or empty, gives 0.
TEST(VennatMaterialList, OptionValuesBecomeLow32BitsOfTheTruncatedNumber) {
  struct Case {
    const char* value;
    uint32_t code;
  };
  const Case cases[] = {
      {"3741512247", 0xDF02F237u},
      {"-553455049", 0xDF02F237u},
      {"-1", 0xFFFFFFFFu},
      {"0", 0u},
      {"12.9", 12u},
      {"-12.9", 0xFFFFFFF4u},
      {"4294967298", 2u},
      {"abc", 0u},
      {"1e300", 0u},
      {"-1e300", 0u},
      {"nan", 0u},
      {"inf", 0u},
      {"", 0u},
  };
  std::string file = std::string(kOldHeader) + "\n";
  // Each value gets its own option named SKY_HAV_<index>, so a lookup by index finds exactly that
  // case's code.
  for (std::size_t i = 0; i < std::size(cases); ++i)
    file += "<option value=\"" + std::string(cases[i].value) + "\" name=\"SKY_HAV_" + std::to_string(i) +
            "\">T</option>\n";
  file += "</enum>\n";
  TempDir dir("materials");
  const std::string path = dir.file("nif.xml");
  writeFile(path, file);
  VennatMaterialList list;
  list.initializeMaterialMap(path, Configuration());
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(list.getMaterialCode("SKY_HAV_" + std::to_string(i)), cases[i].code) << cases[i].value;
}

// The scan settings are driven case by case against the same nifXml file. Every case keeps the
// default settings apart from the ones it changes.
TEST(VennatMaterialList, ScanSettingsSteerWhatIsKept) {
  struct Case {
    const char* name;
    void (*configure)(Configuration&);
    Strings added;  // the "added" messages, in order
  };
  const Case cases[] = {
      {"empty ignore entry drops everything",
       [](Configuration& c) {
         // An empty string in the ignore list matches every display text, so nothing is kept.
         c.MatScanIgnore = {"Zzz", ""};
       },
       {}},
      {"empty prefix entry hides the ones behind it",
       [](Configuration& c) {
         // Prefixes are tried in order and at most one is cut; the empty one matches first, so
         // "Material" is never removed.
         c.MatScanPrefix = {"", "Material"};
       },
       {"^4added: SKY_HAV_MAT_STONE => 'Stone'", "^4added: SKY_HAV_MAT_ALL => 'Material  All Bits'",
        "^4added: SKY_HAV_MAT_STONE_STAIRS => 'Material Stone Stairs'", "^4added: SKY_HAV_MAT_DUP => 'First'",
        "^4added: SKY_HAV_MAT_DUP => 'Second'", "^4added: SKY_HAV_MAT_MATERIAL => 'Materials'"}},
      {"one prefix at most, first match wins",
       [](Configuration& c) {
         // "Mat" matches before "Material", so "Materials" loses only three letters and becomes
         // "erials". "Bits" and "Second" remove the other two Material entries and the later
         // duplicate.
         c.MatScanPrefix = {"Mat", "Material"};
         c.MatScanIgnore = {"Stone", "Unknown", "Bits", "Second"};
       },
       {"^4added: SKY_HAV_MAT_DUP => 'First'", "^4added: SKY_HAV_MAT_MATERIAL => 'erials'"}},
      {"other key selects other options",
       [](Configuration& c) {
         // Only options whose name starts with the new key are taken, here the two duplicates;
         // clearing the ignore list keeps both.
         c.MatScanName = "SKY_HAV_MAT_D";
         c.MatScanIgnore.clear();
       },
       {"^4added: SKY_HAV_MAT_DUP => 'First'", "^4added: SKY_HAV_MAT_DUP => 'Second'"}},
  };
  TempDir dir("materials");
  const std::string path = dir.file("nif.xml");
  writeFile(path, nifXml(kOldHeader));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Configuration settings;
    c.configure(settings);
    VennatMaterialList list;
    list.initializeMaterialMap(path, settings);
    const Strings& messages = list.getMessages();
    ASSERT_GE(messages.size(), 2u);
    // The first message (opening) and the last (count) are dropped, which leaves just the "added"
    // lines.
    EXPECT_EQ(Strings(messages.begin() + 1, messages.end() - 1), c.added);
  }
}

TEST(VennatMaterialList, LongScanKeysAreUsedWhole) {
  // The decoy enumeration comes first: a cut tag would take its header, a cut key its option.
  const std::string tag(400, 'T');
  const std::string key(300, 'P');
  // The decoy's enum name is the tag plus "X", and its option name shares the key's first 250
  // characters; only whole-length matching lands on the second enumeration.
  const std::string file = "<enum name=\"" + tag + "X\" storage=\"uint\">\n<option value=\"2\" name=\"" +
                           key.substr(0, 250) + "y\">B</option>\n</enum>\n<enum name=\"" + tag +
                           "\" storage=\"uint\">\n<option value=\"1\" name=\"" + key +
                           "x\">A</option>\n</enum>\n";
  TempDir dir("materials");
  const std::string path = dir.file("nif.xml");
  writeFile(path, file);
  Configuration settings;
  settings.MatScanTag = tag;
  settings.MatScanName = key;
  VennatMaterialList list;
  list.initializeMaterialMap(path, settings);
  EXPECT_EQ(list.getMaterialCode(key + "x"), 1u);
  // Exactly one material is kept, so nothing from the decoy slipped in.
  EXPECT_EQ(list.getMaterials().size(), 1u);
}

TEST(VennatMaterialList, FailedScansLeaveAnEmptyCatalogue) {
  TempDir dir("materials");
  const std::string good = dir.file("nif.xml");
  writeFile(good, nifXml(kOldHeader));
  const std::string without = dir.file("other.xml");
  writeFile(without,
            "<niftoolsxml>\n<enum name=\"Other\" storage=\"uint\">\n"
            "<option value=\"1\" name=\"SKY_HAV_MAT_A\">A</option>\n</enum>\n</niftoolsxml>\n");
  const std::string missing = dir.file("missing/nif.xml");

  struct Case {
    std::string path;
    Strings messages;
  };
  // Three ways a scan can fail: a file that cannot be opened, a file with no matching enumeration,
  // and an empty path. Each one ends with level 1 and a count of zero.
  const Case cases[] = {
      {missing, {"^2Opening '" + missing + "': FAILED", "^1materials found: 0"}},
      {without, {"^0Opening '" + without + "': OK", "^1materials found: 0"}},
      {"", {"^2Opening '': FAILED", "^1materials found: 0"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    VennatMaterialList list;
    // A successful scan runs first so that the case can show the failed scan clearing an already
    // filled catalogue.
    list.initializeMaterialMap(good, Configuration());
    ASSERT_FALSE(list.getMaterials().empty());
    list.initializeMaterialMap(c.path, Configuration());
    EXPECT_EQ(list.getMessages(), c.messages);
    EXPECT_TRUE(list.getMaterials().empty());
    EXPECT_EQ(list.getMaterialCode("SKY_HAV_MAT_STONE"), 0u);
  }
}

TEST(VennatMaterialList, PlainScanUsesTheProcessSettings) {
  TempDir dir("materials");
  const std::string path = dir.file("nif.xml");
  writeFile(path, nifXml(kOldHeader));
  // theConfiguration is process-wide, so it is restored right after the scan and before any
  // expectation can stop the test.
  const Configuration saved = Vennatrope::theConfiguration;
  Vennatrope::theConfiguration.MatScanName = "SKY_HAV_MAT_STONE";
  VennatMaterialList list;
  list.initializeMaterialMap(path);
  Vennatrope::theConfiguration = saved;
  // The key SKY_HAV_MAT_STONE also matches SKY_HAV_MAT_STONE_STAIRS as a prefix, which gives two
  // materials.
  EXPECT_EQ(list.getMaterials().size(), 2u);
  EXPECT_EQ(list.getMaterialCode("SKY_HAV_MAT_STONE_STAIRS"), 131151687u);
}

}  // namespace
