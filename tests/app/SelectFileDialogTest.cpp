/*
 * Drives selectFileDialog through a scripted FakeFileChooser and checks both the returned path and
 * the single request made. The initial path is split into a file name without extension and a
 * start folder, "." when there is none; a cancelled run returns the initial path unchanged. Folder
 * mode asks with the name "SelectedFolder" and no default extension, then returns the folder part
 * of whatever was chosen.
 */
#include <gtest/gtest.h>

#include <optional>

#include "FakeFileChooser.h"
#include "app/SelectFileDialog.h"

namespace Vennatrope {
namespace {

const char kNifFilter[] = "Nif Files (*.nif)|*.nif||";

struct ChooserCase {
  std::string name;
  std::string initial;
  bool save, folder;
  std::optional<std::string> answer;  // nullopt: cancelled
  std::string result;
  // What the chooser was asked.
  uint32_t flags;
  std::string fileName, initialFolder, defaultExtension;
};

TEST(SelectFileDialog, FlagsStartValuesAndResults) {
  // "/data/templates" has no trailing separator, so its last component is dropped to give the
  // start folder "/data". Confirming "/data/templates/SelectedFolder" then returns
  // "/data/templates". With "/T/rock.nif" confirmed, the chosen name is discarded whatever it is.
  const ChooserCase cases[] = {
      {"empty, cancelled", "", false, false, std::nullopt, "", 0x20804, "", ".", "nif"},
      {"empty, confirmed", "", false, false, "/m/rock.nif", "/m/rock.nif", 0x20804, "", ".", "nif"},
      {"file path", "/meshes/rock.nif", false, false, "/other/x.nif", "/other/x.nif", 0x20804, "rock",
       "/meshes", "nif"},
      {"file path, cancelled", "/meshes/rock.nif", false, false, std::nullopt, "/meshes/rock.nif", 0x20804,
       "rock", "/meshes", "nif"},
      {"windows path", "C:\\meshes\\rock.nif", false, false, std::nullopt, "C:\\meshes\\rock.nif", 0x20804,
       "rock", "C:\\meshes", "nif"},
      {"save", "/meshes/rock.nif", true, false, "/meshes/new.nif", "/meshes/new.nif", 0x20806, "rock",
       "/meshes", "nif"},
      {"folder, confirmed marker", "/T/", false, true, "/T/SelectedFolder", "/T", 0x20804, "SelectedFolder",
       "/T", ""},
      {"folder, confirmed a file", "/T/", false, true, "/T/rock.nif", "/T", 0x20804, "SelectedFolder", "/T",
       ""},
      {"folder, cancelled", "/T/", false, true, std::nullopt, "/T/", 0x20804, "SelectedFolder", "/T", ""},
      {"folder, empty, cancelled", "", false, true, std::nullopt, "", 0x20804, "SelectedFolder", ".", ""},
      {"folder without separator", "/data/templates", false, true, "/data/templates/SelectedFolder",
       "/data/templates", 0x20804, "SelectedFolder", "/data", ""},
  };
  for (const ChooserCase& c : cases) {
    SCOPED_TRACE(c.name);
    FakeFileChooser chooser;
    if (c.answer)
      chooser.confirmNext(*c.answer);
    else
      chooser.cancelNext();
    EXPECT_EQ(selectFileDialog(chooser, c.initial, kNifFilter, "nif", c.save, c.folder, "Pick"), c.result);
    // One call asks the chooser exactly once, whether confirmed or cancelled.
    ASSERT_EQ(chooser.requests().size(), 1u);
    const ChooserRequest& r = chooser.requests()[0];
    EXPECT_EQ(r.flags, c.flags);
    EXPECT_EQ(r.save, c.save);
    EXPECT_EQ(r.folderMode, c.folder);
    EXPECT_EQ(r.fileName, c.fileName);
    EXPECT_EQ(r.initialFolder, c.initialFolder);
    EXPECT_EQ(r.defaultExtension, c.defaultExtension);
    EXPECT_EQ(r.filter, kNifFilter);
    EXPECT_EQ(r.title, "Pick");
  }
}

// Fields between "|" signs are read as description then pattern. An empty field ends the list, so
// "B|*.b" after "||" is ignored. A description without a pattern is dropped, and ";" stays inside
// a pattern.
TEST(SelectFileDialog, FilterPairs) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  EXPECT_EQ(parseFilter("Nif Files (*.nif)|*.nif||"), (Pairs{{"Nif Files (*.nif)", "*.nif"}}));
  EXPECT_EQ(parseFilter("Nif Files (*.nif)|*.nif|Object Files (*.obj)|*.obj||"),
            (Pairs{{"Nif Files (*.nif)", "*.nif"}, {"Object Files (*.obj)", "*.obj"}}));
  EXPECT_EQ(parseFilter("Nif-XML (nif.xml)|nif.xml||"), (Pairs{{"Nif-XML (nif.xml)", "nif.xml"}}));
  EXPECT_EQ(parseFilter("A|*.a;*.b"), (Pairs{{"A", "*.a;*.b"}}));
  EXPECT_EQ(parseFilter("A|*.a|B"), (Pairs{{"A", "*.a"}}));
  EXPECT_EQ(parseFilter("A|*.a||B|*.b||"), (Pairs{{"A", "*.a"}}));
  EXPECT_EQ(parseFilter(""), Pairs{});
}

TEST(SelectFileDialog, DefaultExtensionOnlyForNamesWithoutOne) {
  // The extension is added only when the last component has no dot, so "/m.d/rock" gains ".nif"
  // because its dot is in a folder name. An empty extension, a path ending in a separator and an
  // empty path come back unchanged.
  const std::tuple<std::string, std::string, std::string> cases[] = {
      {"/m/rock", "nif", "/m/rock.nif"},
      {"/m/rock.nif", "nif", "/m/rock.nif"},
      {"/m/rock.obj", "nif", "/m/rock.obj"},
      {"/m.d/rock", "nif", "/m.d/rock.nif"},
      {"/m/rock", "", "/m/rock"},
      {"/m/", "nif", "/m/"},
      {"C:\\m\\rock", "xml", "C:\\m\\rock.xml"},
      {"", "nif", ""},
  };
  for (const auto& [path, ext, expected] : cases)
    EXPECT_EQ(withDefaultExtension(path, ext), expected) << path;
}

}  // namespace
}  // namespace Vennatrope
