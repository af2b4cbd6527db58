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
    char pattern[] = "/tmp/tess-parsedir-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    if (!root_.empty()) std::system(("rm -rf '" + root_ + "'").c_str());
  }
  void makeFile(const std::string& rel) { std::ofstream(root_ + "/" + rel) << "x"; }
  void makeFolder(const std::string& rel) { ASSERT_EQ(::mkdir((root_ + "/" + rel).c_str(), 0755), 0) << rel; }
  void makeLink(const std::string& target, const std::string& rel) {
    ASSERT_EQ(::symlink(target.c_str(), (root_ + "/" + rel).c_str()), 0) << rel;
  }
  std::set<std::string> list(const std::string& dir, bool dirs) {
    std::set<std::string> out;
    parseDir(enumerator_, dir, out, dirs);
    return out;
  }

  std::string root_;
  PosixFolderEnumerator enumerator_;
};

using Names = std::set<std::string>;

TEST_F(ParseDirTest, FileModeListsFilesOnlySortedByBytes) {
  for (const char* name : {"b.nif", "A.nif", "a", "a.nif", "notes.txt"}) makeFile(name);
  makeFolder("x");
  makeFile("x/inner.nif");
  makeLink(root_ + "/b.nif", "linked.nif");
  makeLink(root_ + "/x", "linkedFolder");
  makeLink(root_ + "/missing", "dangling.nif");

  const Names expected{"A.nif", "a", "a.nif", "b.nif", "dangling.nif", "linked.nif", "notes.txt"};
  for (const std::string& dir : {root_, root_ + "/", root_ + "//", root_ + "\\"}) {
    SCOPED_TRACE(dir);
    const Names names = list(dir, false);
    EXPECT_EQ(names, expected);
    EXPECT_EQ(*names.begin(), "A.nif");
  }
}

TEST_F(ParseDirTest, UnlistableFoldersAddNothingAndKeepWhatIsThere) {
  makeFile("rock.nif");
  for (const std::string& dir : {root_ + "/missing", root_ + "/rock.nif", std::string()}) {
    SCOPED_TRACE("'" + dir + "'");
    for (bool dirs : {false, true}) {
      Names out{"kept"};
      parseDir(enumerator_, dir, out, dirs);
      EXPECT_EQ(out, Names{"kept"});
    }
  }
  Names out{"kept"};
  parseDir(enumerator_, root_, out, false);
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

  const std::string data = root_ + "/Data";
  const Names expected{data + "/Meshes",           data + "/Textures", data + "/textures",
                       data + "/textures/Clutter", "Textures/Armor",   "Textures/Armor/Iron"};
  EXPECT_EQ(list(data, true), expected);
  EXPECT_EQ(list(data + "/", true), expected);
}

TEST_F(ParseDirTest, FolderModeDoesNotFollowLinkedFoldersAround) {
  makeFolder("Data");
  makeFolder("Data/sub");
  makeLink(root_ + "/Data", "Data/sub/up");  // a cycle
  const std::string data = root_ + "/Data";
  EXPECT_EQ(list(data, true), (Names{data + "/sub", data + "/sub/up"}));
}

}  // namespace
}  // namespace Vennatrope
