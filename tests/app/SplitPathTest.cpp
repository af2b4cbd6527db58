#include <gtest/gtest.h>

#include "app/SplitPath.h"

namespace Vennatrope {
namespace {

struct SplitCase {
  std::string path, folder, name, ext;
};

// Outputs the path does not set keep these values.
const std::string kOldFolder = "old-folder", kOldName = "old-name", kOldExt = "old-ext";

TEST(SplitPath, BothSeparatorStyles) {
  const SplitCase cases[] = {
      {"C:\\meshes\\rock.nif", "C:\\meshes", "rock", "nif"},
      {"/meshes/rock.nif", "/meshes", "rock", "nif"},
      {"C:\\a.b\\c.d.e", "C:\\a.b", "c", "d"},  // several dots: between the first and second
      {"/a.b/c.d.e", "/a.b", "c", "d"},
      {"C:\\meshes\\", "C:\\meshes", "", kOldExt},
      {"/meshes/", "/meshes", "", kOldExt},
      {"rock.nif", "rock", kOldName, "nif"},  // no separator: name untouched
      {".nif", ".nif", kOldName, kOldExt},    // the first character is never examined
      {"/rock.nif", "/rock", kOldName, "nif"},
      {"a/b.c/d", "a/b.c", "d", kOldExt},  // only the last component's dot counts
      {"/data\\sub/x.y", "/data\\sub", "x", "y"},
      {"/data/sub\\x.y", "/data/sub", "x", "y"},
      {"/T/SelectedFolder", "/T", "SelectedFolder", kOldExt},
      {"x", "x", kOldName, kOldExt},
      {"/m\xC3\xA9shes/r\xC3\xB6"
       "ck.nif",
       "/m\xC3\xA9shes",
       "r\xC3\xB6"
       "ck",
       "nif"},
      {"", kOldFolder, kOldName, kOldExt},
  };
  for (const SplitCase& c : cases) {
    SCOPED_TRACE(c.path);
    std::string folder = kOldFolder, name = kOldName, ext = kOldExt;
    splitPath(c.path, folder, name, ext);
    EXPECT_EQ(folder, c.folder);
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(ext, c.ext);
  }
}

TEST(SplitPath, LongPathsAreSplitWhole) {
  const std::string folder(6000, 'f');
  std::string gotFolder, name, ext;
  splitPath("/" + folder + "/rock.nif", gotFolder, name, ext);
  EXPECT_EQ(gotFolder, "/" + folder);
  EXPECT_EQ(name, "rock");
  EXPECT_EQ(ext, "nif");
}

}  // namespace
}  // namespace Vennatrope
