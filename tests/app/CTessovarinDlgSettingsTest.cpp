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

TEST_F(DialogTest, SaveSettingsCopiesTheWindowIntoTheSettings) {
  struct Case {
    std::string name;
    std::string nifEdit, collisionEdit;
    std::function<void(FakeDialogServices&)> prepare;
    std::string dirDestination, dirCollision, lastTemplate;
    int32_t material, matHandling, collType;
  };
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
  const std::string path = dir_.file("tessovarin.xml");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.LastTemplate = "rock.nif";
    settings_.LastTexture = "old.dds";
    settings_.CollMaterial = static_cast<int32_t>(3741512247u);
    settings_.configPath = path;
    std::filesystem::remove(path);
    FakeDialogServices ui;
    TestDialog dialog(settings_, catalogue_);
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

    EXPECT_EQ(settings_.DirDestination, c.dirDestination);
    EXPECT_EQ(settings_.DirCollision, c.dirCollision);
    EXPECT_EQ(settings_.LastTemplate, c.lastTemplate);
    EXPECT_EQ(settings_.LastTexture, "");
    EXPECT_EQ(settings_.CollMaterial, c.material);
    EXPECT_EQ(settings_.MatHandling, c.matHandling);
    EXPECT_EQ(settings_.CollTypeHandling, c.collType);
    EXPECT_EQ(tess_test::readFile(path), settings_.toText());
    EXPECT_EQ(shownLines(ui.fakeLogPane(Id::kLog)).size(), logged) << "saving logs nothing";
  }
  settings_.configPath.clear();
}

TEST_F(DialogTest, SaveSettingsReportsAFileItCannotWrite) {
  settings_.configPath = dir_.file("no-such-folder/tessovarin.xml");
  size_t logged = 0;
  run({[this, &logged] {
    logged = log().size();
    ui_.chooseMenuItemNext(Id::kSaveSettings);
    ui_.requestContextMenu(0, 0);
  }});
  EXPECT_EQ(
      logFrom(logged),
      (std::vector<Shown>{{"Could not write the settings file '" + settings_.configPath + "'.", kRed}}));
  settings_.configPath.clear();

  // Without a settings path nothing is written and nothing is said.
  run({[this, &logged] {
    logged = log().size();
    ui_.chooseMenuItemNext(Id::kSaveSettings);
    ui_.requestContextMenu(0, 0);
  }});
  EXPECT_EQ(logFrom(logged), std::vector<Shown>{});
}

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
    const std::string folder = dir_.file("t-" + std::to_string(&c - cases));
    if (!c.files.empty()) std::filesystem::create_directories(folder);
    for (const std::string& name : c.files) tess_test::writeFile(folder + "/" + name, "x");
    settings_.PathTemplate = folder;
    settings_.LastTemplate = c.lastTemplate;
    run();
    EXPECT_EQ(entries(Id::kTemplateList), c.listed);
    EXPECT_EQ(ui_.controlText(Id::kTemplateList), c.shown);
    EXPECT_EQ(settings_.LastTemplate, c.lastTemplateAfter);
  }
}

TEST_F(DialogTest, ReloadPutsANewCopyOfTheCatalogueOnTop) {
  settings_.CollMaterial = 500811281;  // Wood
  size_t logged = 0;
  run({[this, &logged] {
    // The user picks another material; the reload selects the saved one in the new copy.
    ui_.chooseComboEntry(1020, 0);
    tess_test::writeFile(templates() + "/new.nif", "x");
    logged = log().size();
    ui_.chooseMenuItemNext(Id::kReloadDirectories);
    ui_.requestContextMenu(1, 2);
  }});
  std::vector<std::string> twice = kMaterialTexts;
  twice.insert(twice.end(), kMaterialTexts.begin(), kMaterialTexts.end());
  EXPECT_EQ(entries(Id::kMaterialList), twice);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(combo(Id::kMaterialList).itemData(i), kMaterialCodes[i % 5]) << i;
  EXPECT_EQ(combo(Id::kMaterialList).curSel(), 4);
  EXPECT_EQ(entries(Id::kTemplateList),
            (std::vector<std::string>{"anvil.nif.bak", "Barrel.nif", "new.nif", "rock.nif"}));
  EXPECT_EQ(logFrom(logged), scanLines(nifXml()));

  // A saved material the catalogue lacks selects the top entry.
  settings_.CollMaterial = 12345;
  run();
  EXPECT_EQ(combo(Id::kMaterialList).curSel(), 0);
}

TEST_F(DialogTest, TemplateFolderBrowse) {
  const std::string other = dir_.file("other");
  std::filesystem::create_directories(other);
  for (const char* name : {"rock.nif", "a.txt"}) tess_test::writeFile(other + "/" + name, "x");
  const std::string empty = dir_.file("empty");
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
    settings_.PathTemplate = templates();
    settings_.LastTemplate = "rock.nif";
    run({[this, &c] {
      if (c.answer.empty())
        ui_.fakeChooser().cancelNext();
      else
        ui_.fakeChooser().confirmNext(c.answer);
      ui_.click(Id::kBrowseTemplate);
    }});
    const ChooserRequest& request = ui_.fakeChooser().requests().back();
    EXPECT_TRUE(request.folderMode);
    EXPECT_EQ(request.initialFolder, templates());
    EXPECT_EQ(request.filter, "*.nif (*.nif)|*.nif||");
    EXPECT_EQ(request.title, "");
    EXPECT_EQ(entries(Id::kTemplateList), c.listed);
    EXPECT_EQ(ui_.controlText(Id::kTemplateList), c.shown);
    EXPECT_EQ(settings_.PathTemplate, c.pathTemplate);
    EXPECT_EQ(settings_.LastTemplate, c.lastTemplate);
  }
}

}  // namespace
}  // namespace test
}  // namespace Vennatrope
