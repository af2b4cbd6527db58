// The main window's settings and lists: Save Settings, Reload Directories and the template folder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SharedFiles.h"
#include "app/ControlToolTip.h"

namespace Vennatrope {
namespace test {
namespace {

// Each case types both edits and runs prepare. It then sets Save Settings as the next menu choice
// and opens the context menu at (40, 50), which shows the menu and takes that choice.
TEST_F(DialogTest, SaveSettingsCopiesTheWindowIntoTheSettings) {
  struct Case {
    std::string name;
    std::string nifEdit, collisionEdit;
    std::function<void(FakeDialogServices&)> prepare;
    std::string dirDestination, dirCollision, lastTemplate;
    int32_t material, matHandling, collType;
  };
  // DirDestination and DirCollision keep each edit's text up to and including its last '/'. A bare
  // name or empty text gives "". Example: "/meshes/rock.nif" gives "/meshes/". The material
  // -553455049 is 3741512247 read as int32 (3741512247 − 4294967296).
  const Case cases[] = {
      {"start state", "/meshes/rock.nif", "/src/obj/a.obj", [](FakeDialogServices&) {}, "/meshes/",
       "/src/obj/", "rock.nif", -553455049, 0, 1},
      {"file names only", "rock.nif", "", [](FakeDialogServices& ui) { ui.chooseComboEntry(1020, 4); }, "",
       "", "rock.nif", 500811281, 0, 1},
      {"shape names", "/m/x.nif", "/c/y.nif",
       [](FakeDialogServices& ui) {
         ui.click(1015);
         ui.chooseComboEntry(1010, 1);
       },
       "/m/", "/c/", "Barrel.nif", -553455049, 1, 2},
      {"nothing selected stores the default material", "/m/x.nif", "",
       [](FakeDialogServices& ui) {
         ui.comboBox(1020)->setCurSel(-1);
         ui.comboBox(1010)->setCurSel(-1);
         ui.click(1011);
       },
       "/m/", "", "", -553455049, 0, 0},
  };
  const std::string path = m_dir.file("tessovarin.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Saving writes into m_settings, so each case restores the starting values.
    m_settings.LastTemplate = "rock.nif";
    m_settings.LastTexture = "old.dds";
    m_settings.CollMaterial = static_cast<int32_t>(3741512247u);
    m_settings.configPath = path;
    // Removing the file first makes sure the comparison below sees this case's write.
    std::filesystem::remove(path);
    FakeDialogServices ui;
    TestDialog dialog(m_settings, m_catalogue);
    size_t logged = 0;
    ui.queueAction([&] {
      ui.typeText(1000, c.nifEdit);
      ui.typeText(1001, c.collisionEdit);
      c.prepare(ui);
      logged = shownLines(ui.fakeLogPane(Id::kLog)).size();
      ui.chooseMenuItemNext(Id::kSaveSettings);
      ui.requestContextMenu(40, 50);
    });
    dialog.doModal(ui);
    ASSERT_EQ(ui.shownMenus().size(), 1u);
    EXPECT_EQ(ui.shownMenus()[0].screenX, 40);
    EXPECT_EQ(ui.shownMenus()[0].screenY, 50);
    const std::vector<MenuItem>& items = ui.shownMenus()[0].menu.items;
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 32771);
    EXPECT_EQ(items[0].text, "Reload Directories");
    EXPECT_EQ(items[1].id, 32772);
    EXPECT_EQ(items[1].text, "Save Settings");

    EXPECT_EQ(m_settings.DirDestination, c.dirDestination);
    EXPECT_EQ(m_settings.DirCollision, c.dirCollision);
    EXPECT_EQ(m_settings.LastTemplate, c.lastTemplate);
    // Every case clears LastTexture, whatever it held.
    EXPECT_EQ(m_settings.LastTexture, "");
    EXPECT_EQ(m_settings.CollMaterial, c.material);
    EXPECT_EQ(m_settings.MatHandling, c.matHandling);
    EXPECT_EQ(m_settings.CollTypeHandling, c.collType);
    // The file holds exactly the text of the updated settings.
    EXPECT_EQ(tess_test::readFile(path), m_settings.toText());
    EXPECT_EQ(shownLines(ui.fakeLogPane(Id::kLog)).size(), logged) << "saving logs nothing";
  }
  m_settings.configPath.clear();
}

TEST_F(DialogTest, SaveSettingsReportsAFileItCannotWrite) {
  // The folder does not exist, so the write fails and the failure is logged in red.
  m_settings.configPath = m_dir.file("no-such-folder/tessovarin.xml");
  size_t logged = 0;
  run({[this, &logged] {
    logged = log().size();
    m_ui.chooseMenuItemNext(Id::kSaveSettings);
    m_ui.requestContextMenu(0, 0);
  }});
  EXPECT_EQ(
      logFrom(logged),
      (std::vector<Shown>{{"Could not write the settings file '" + m_settings.configPath + "'.", kRed}}));
  m_settings.configPath.clear();

  // Without a settings path nothing is written and nothing is said.
  run({[this, &logged] {
    logged = log().size();
    m_ui.chooseMenuItemNext(Id::kSaveSettings);
    m_ui.requestContextMenu(0, 0);
  }});
  EXPECT_EQ(logFrom(logged), std::vector<Shown>{});
}

// Only names containing ".nif" are listed, in case-insensitive order ("anvil" before "Barrel").
// The first entry that starts with LastTemplate, ignoring case, is selected. An empty or unmatched
// LastTemplate selects the first entry, and that entry replaces it. An empty list sets
// LastTemplate to "". A missing folder leaves LastTemplate unchanged.
TEST_F(DialogTest, ReloadSelectsTheLastTemplateByPrefix) {
  struct Case {
    std::string name;
    std::vector<std::string> files;  // the template folder's files; empty: the folder is missing
    std::string lastTemplate;
    std::vector<std::string> listed;
    std::string shown, lastTemplateAfter;
  };
  const std::vector<std::string> kFiles = {"rock.nif", "Barrel.nif", "notes.txt", "anvil.nif.bak"};
  const std::vector<std::string> kListed = {"anvil.nif.bak", "Barrel.nif", "rock.nif"};
  const Case cases[] = {
      {"prefix", kFiles, "ro", kListed, "rock.nif", "rock.nif"},
      {"prefix in other case", kFiles, "BAR", kListed, "Barrel.nif", "Barrel.nif"},
      {"empty", kFiles, "", kListed, "anvil.nif.bak", "anvil.nif.bak"},
      {"no match", kFiles, "zzz", kListed, "anvil.nif.bak", "anvil.nif.bak"},
      {"no template names", {"notes.txt", "readme"}, "rock.nif", {}, "", ""},
      {"missing folder", {}, "rock.nif", {}, "", "rock.nif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The folder is named by the case's index, so every case scans a folder of its own.
    const std::string folder = m_dir.file("t-" + std::to_string(&c - cases));
    // The missing-folder case has no files, so its folder is never created.
    if (!c.files.empty()) std::filesystem::create_directories(folder);
    for (const std::string& name : c.files) tess_test::writeFile(folder + "/" + name, "x");
    m_settings.PathTemplate = folder;
    m_settings.LastTemplate = c.lastTemplate;
    run();
    EXPECT_EQ(entries(Id::kTemplateList), c.listed);
    EXPECT_EQ(m_ui.controlText(Id::kTemplateList), c.shown);
    EXPECT_EQ(m_settings.LastTemplate, c.lastTemplateAfter);
  }
}

// The reload adds the five catalogue entries again, giving ten whose codes repeat every five. It
// selects index 4, the saved Wood, and not the entry the user picked.
TEST_F(DialogTest, ReloadPutsANewCopyOfTheCatalogueOnTop) {
  m_settings.CollMaterial = 500811281;  // Wood
  size_t logged = 0;
  run({[this, &logged] {
    // The user picks another material; the reload selects the saved one in the new copy.
    m_ui.chooseComboEntry(1020, 0);
    // Written before the reload, so the reloaded list includes new.nif.
    tess_test::writeFile(templates() + "/new.nif", "x");
    logged = log().size();
    m_ui.chooseMenuItemNext(Id::kReloadDirectories);
    m_ui.requestContextMenu(1, 2);
  }});
  std::vector<std::string> twice = kMaterialTexts;
  twice.insert(twice.end(), kMaterialTexts.begin(), kMaterialTexts.end());
  EXPECT_EQ(entries(Id::kMaterialList), twice);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(combo(Id::kMaterialList).itemData(i), kMaterialCodes[i % 5]) << i;
  EXPECT_EQ(combo(Id::kMaterialList).curSel(), 4);
  EXPECT_EQ(entries(Id::kTemplateList),
            (std::vector<std::string>{"anvil.nif.bak", "Barrel.nif", "new.nif", "rock.nif"}));
  // The reload logs the same scan lines as the start did.
  EXPECT_EQ(logFrom(logged), scanLines(nifXml()));

  // A saved material the catalogue lacks selects the top entry.
  m_settings.CollMaterial = 12345;
  run();
  EXPECT_EQ(combo(Id::kMaterialList).curSel(), 0);
}

// The folder question opens at the current template folder with an empty title. The chosen
// folder's "/SelectedFolder" is dropped. A cancel lists the old folder again but stores it with
// "/" appended, and picks "Barrel.nif", first in byte order, as LastTemplate.
TEST_F(DialogTest, TemplateFolderBrowse) {
  const std::string other = m_dir.file("other");
  std::filesystem::create_directories(other);
  for (const char* name : {"rock.nif", "a.txt"}) tess_test::writeFile(other + "/" + name, "x");
  const std::string empty = m_dir.file("empty");
  std::filesystem::create_directories(empty);

  struct Case {
    std::string name;
    std::string answer;  // empty: cancelled
    std::vector<std::string> listed;
    std::string shown, pathTemplate, lastTemplate;
  };
  const Case cases[] = {
      // The folder's first name in byte order becomes the last template, template or not.
      {"chosen", other + "/SelectedFolder", {"rock.nif"}, "rock.nif", other, "a.txt"},
      {"cancelled lists the folder again with a separator added",
       "",
       {"anvil.nif.bak", "Barrel.nif", "rock.nif"},
       "anvil.nif.bak",
       templates() + "/",
       "Barrel.nif"},
      {"a folder without files keeps the settings",
       empty + "/SelectedFolder",
       {},
       "",
       templates(),
       "rock.nif"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Browsing changes both settings, so each case starts again from the shared template folder
    // and rock.nif.
    m_settings.PathTemplate = templates();
    m_settings.LastTemplate = "rock.nif";
    run({[this, &c] {
      if (c.answer.empty())
        m_ui.fakeChooser().cancelNext();
      else
        m_ui.fakeChooser().confirmNext(c.answer);
      m_ui.click(Id::kBrowseTemplate);
    }});
    const ChooserRequest& request = m_ui.fakeChooser().requests().back();
    EXPECT_TRUE(request.folderMode);
    EXPECT_EQ(request.initialFolder, templates());
    EXPECT_EQ(request.filter, "*.nif (*.nif)|*.nif||");
    EXPECT_EQ(request.title, "");
    EXPECT_EQ(entries(Id::kTemplateList), c.listed);
    EXPECT_EQ(m_ui.controlText(Id::kTemplateList), c.shown);
    EXPECT_EQ(m_settings.PathTemplate, c.pathTemplate);
    EXPECT_EQ(m_settings.LastTemplate, c.lastTemplate);
  }
}

}  // namespace
}  // namespace test
}  // namespace Vennatrope
