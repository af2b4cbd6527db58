/*
 * Runs parseDir through PosixFolderEnumerator over a real temporary folder. File mode collects the
 * entries directly in the folder that are not folders: links to files and dangling links are kept,
 * while links to folders and nested files are left out. Folder mode collects folders at every
 * depth. Results go into a std::set, so they come out in byte order and are added to what the set
 * already holds.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "app/ParseDir.h"

namespace Vennatrope {
namespace {

// A fresh temporary folder, removed with everything in it afterwards.
class ParseDirTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp fills in the X's in place, so the pattern must be a writable array; m_root stays
    // empty if it fails.
    char pattern[] = "/tmp/tess-parsedir-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_root = pattern;
  }
  void TearDown() override {
    // The check skips cleanup when SetUp created no folder.
    if (!m_root.empty()) std::system(("rm -rf '" + m_root + "'").c_str());
  }
  void makeFile(const std::string& rel) { std::ofstream(m_root + "/" + rel) << "x"; }
  void makeFolder(const std::string& rel) {
    ASSERT_EQ(::mkdir((m_root + "/" + rel).c_str(), 0755), 0) << rel;
  }
  void makeLink(const std::string& target, const std::string& rel) {
    ASSERT_EQ(::symlink(target.c_str(), (m_root + "/" + rel).c_str()), 0) << rel;
  }
  std::set<std::string> list(const std::string& dir, bool dirs) {
    std::set<std::string> out;
    parseDir(m_enumerator, dir, out, dirs);
    return out;
  }

  std::string m_root;
  PosixFolderEnumerator m_enumerator;
};

using Names = std::set<std::string>;

TEST_F(ParseDirTest, FileModeListsFilesOnlySortedByBytes) {
  for (const char* name : {"b.nif", "A.nif", "a", "a.nif", "notes.txt"}) makeFile(name);
  makeFolder("x");
  makeFile("x/inner.nif");
  makeLink(m_root + "/b.nif", "linked.nif");
  makeLink(m_root + "/x", "linkedFolder");
  makeLink(m_root + "/missing", "dangling.nif");

  const Names expected{"A.nif", "a", "a.nif", "b.nif", "dangling.nif", "linked.nif", "notes.txt"};
  // A trailing "/", "//" or backslash gives the same list. "A.nif" sorts first because uppercase
  // bytes come before lowercase ones.
  for (const std::string& dir : {m_root, m_root + "/", m_root + "//", m_root + "\\"}) {
    SCOPED_TRACE(dir);
    const Names names = list(dir, false);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(*names.begin(), "A.nif");
  }
}

TEST_F(ParseDirTest, UnlistableFoldersAddNothingAndKeepWhatIsThere) {
  makeFile("rock.nif");
  // A missing path, a regular file and an empty path each add nothing in either mode. The last
  // check shows that a listable folder adds to the existing set rather than replacing it.
  for (const std::string& dir : {m_root + "/missing", m_root + "/rock.nif", std::string()}) {
    SCOPED_TRACE("'" + dir + "'");
    for (bool dirs : {false, true}) {
      Names out{"kept"};
      parseDir(m_enumerator, dir, out, dirs);
      EXPECT_EQ(out, Names{"kept"});
    }
  }
  Names out{"kept"};
  parseDir(m_enumerator, m_root, out, false);
  EXPECT_EQ(out, (Names{"kept", "rock.nif"}));
}

TEST_F(ParseDirTest, FolderModeListsAllDepthsWithTexturesRule) {
  makeFolder("Data");
  makeFolder("Data/Textures");
  makeFolder("Data/Textures/Armor");
  makeFolder("Data/Textures/Armor/Iron");
  makeFolder("Data/Meshes");
  makeFolder("Data/textures");  // the rule is case-sensitive
  makeFolder("Data/textures/Clutter");
  makeFile("Data/Textures/Armor/iron.dds");

  const std::string data = m_root + "/Data";
  const Names expected{data + "/Meshes",           data + "/Textures", data + "/textures",
                       data + "/textures/Clutter", "Textures/Armor",   "Textures/Armor/Iron"};
  EXPECT_EQ(list(data, true), expected);
  EXPECT_EQ(list(data + "/", true), expected);
}

TEST_F(ParseDirTest, FolderModeDoesNotFollowLinkedFoldersAround) {
  makeFolder("Data");
  makeFolder("Data/sub");
  makeLink(m_root + "/Data", "Data/sub/up");  // a cycle
  const std::string data = m_root + "/Data";
  // The link "up" is listed as a folder but not entered, so the cycle stops after one step.
  EXPECT_EQ(list(data, true), (Names{data + "/sub", data + "/sub/up"}));
}

}  // namespace
}  // namespace Vennatrope
