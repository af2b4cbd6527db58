#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SharedFiles.h"
#include "app/ControlToolTip.h"
#include "engine/VennatMaterial.h"
#include "nif/Nif.h"

namespace Vennatrope {
namespace test {
namespace {

const std::vector<std::string> kMaterialTexts = {"Barrel", "Dirt", "Stone", "Stone Stairs", "Wood"};
const std::vector<uint32_t> kMaterialCodes = {732141076u, 3106094762u, 3741512247u, 131151687u, 500811281u};
const Shown kSeparator{"- - - - - - - - - -", kGreen};

std::vector<Shown> scanLines(const std::string& nifXml) {
  std::vector<Shown> lines{{"scanning directories...", kGreen}};
  for (const Shown& line : fixtureScanLines(nifXml)) lines.push_back(line);
  lines.push_back({"scan done.", kGreen});
  return lines;
}

TEST_F(DialogTest, OpensWithItsStartState) {
  settings_.LastTemplate = "ro";
  run();

  EXPECT_EQ(ui_.title(), "Tessovarin  v0.1.55.0595");
  EXPECT_EQ(ui_.iconId(), kAppIconId);
  EXPECT_FALSE(ui_.isControlEnabled(kIdOk));
  EXPECT_TRUE(ui_.isControlEnabled(kIdCancel));
  struct Radio {
    int id;
    bool checked;
    bool enabled;
  };
  for (const Radio& r : {Radio{1011, false, true}, Radio{1012, true, true}, Radio{1013, false, true},
                         Radio{1014, true, true}, Radio{1015, false, true}, Radio{1016, false, false}}) {
    EXPECT_EQ(ui_.isRadioButtonChecked(r.id), r.checked) << r.id;
    EXPECT_EQ(ui_.isControlEnabled(r.id), r.enabled) << r.id;
  }
  EXPECT_FALSE(ui_.isControlEnabled(Id::kSelectMaterials));
  EXPECT_TRUE(ui_.isControlEnabled(Id::kMaterialList));

  // Every control named in the tooltip table carries its text; the two ids without a control add nothing.
  EXPECT_TRUE(ui_.toolTipsActive());
  int withControl = 0;
  for (const ControlToolTip& tip : ControlToolTipTable) {
    if (tip.id == -1) break;
    if (!ui_.hasControl(tip.id)) {
      EXPECT_TRUE(tip.id == 1008 || tip.id == 1009) << tip.id;
      continue;
    }
    ++withControl;
    EXPECT_EQ(ui_.find(tip.id)->toolTip, tip.text) << tip.id;
  }
  EXPECT_EQ(withControl, 14);

  const FakeLogPane& pane = *ui_.fakeLogPane(Id::kLog);
  EXPECT_EQ(pane.defaultFormat().face, "Small Fonts");
  EXPECT_EQ(pane.defaultFormat().heightTwips, 127);
  EXPECT_EQ(pane.background(), (Rgb{0, 0, 0}));
  EXPECT_TRUE(pane.readOnly());
  EXPECT_EQ(log(), scanLines(nifXml()));

  // Templates: the folder's file names holding ".nif", sorted without regard to case.
  EXPECT_EQ(entries(Id::kTemplateList),
            (std::vector<std::string>{"anvil.nif.bak", "Barrel.nif", "rock.nif"}));
  EXPECT_EQ(ui_.controlText(Id::kTemplateList), "rock.nif");
  EXPECT_EQ(settings_.LastTemplate, "rock.nif");
  // Materials in catalogue order, each with its code; the saved material is selected.
  EXPECT_EQ(entries(Id::kMaterialList), kMaterialTexts);
  for (int i = 0; i < 5; ++i) EXPECT_EQ(combo(Id::kMaterialList).itemData(i), kMaterialCodes[i]) << i;
  EXPECT_EQ(combo(Id::kMaterialList).curSel(), 2);
}

TEST_F(DialogTest, MaterialModesDriveTheOtherControls) {
  struct Case {
    std::string name;
    std::vector<int> clicks;  // 1016 is enabled by hand first: nothing in the window enables it
    int checkedSource;
    int checkedMaterial;
    bool selectEnabled;
    bool listEnabled;
  };
  const Case cases[] = {
      {"start", {}, 1012, 1014, false, true},
      {"shape names force mesh data", {1015}, 1013, 1015, false, false},
      {"single again keeps mesh data", {1011, 1015, 1014}, 1013, 1014, false, true},
      {"source chosen after the mode", {1015, 1011}, 1011, 1015, false, false},
      {"per shape", {1016}, 1013, 1016, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDialogServices ui;
    for (int id : c.clicks)
      ui.queueAction([&ui, id] {
        if (id == 1016) ui.enableControl(1016, true);
        ui.click(id);
      });
    dialog_.doModal(ui);
    EXPECT_EQ(ui.getCheckedRadioButton(1011, 1013), c.checkedSource);
    EXPECT_EQ(ui.getCheckedRadioButton(1014, 1016), c.checkedMaterial);
    int checkedCount = 0;
    for (int id = 1011; id <= 1013; ++id) checkedCount += ui.isRadioButtonChecked(id);
    EXPECT_EQ(checkedCount, 1);
    EXPECT_EQ(ui.isControlEnabled(Id::kSelectMaterials), c.selectEnabled);
    EXPECT_EQ(ui.isControlEnabled(Id::kMaterialList), c.listEnabled);
  }
}

// One user step in the window.
struct Step {
  enum Kind { Type, Confirm, Cancel } kind;
  int id;  // the edit typed into, or the browse button
  std::string text;
};

TEST_F(DialogTest, ConvertIsEnabledOnlyByTheBrowseButtons) {
  struct Case {
    std::string name;
    std::string dirDestination, dirCollision;
    std::vector<Step> steps;
    bool enabled;
    std::string nifEdit, collisionEdit;
  };
  const Case cases[] = {
      {"typing enables nothing",
       "",
       "",
       {{Step::Type, 1000, "/m/a.nif"}, {Step::Type, 1001, "/c/a.obj"}},
       false,
       "/m/a.nif",
       "/c/a.obj"},
      {"one path chosen", "", "", {{Step::Confirm, 1002, "/m/a.nif"}}, false, "/m/a.nif", ""},
      {"both chosen",
       "",
       "",
       {{Step::Confirm, 1003, "/c/a.obj"}, {Step::Confirm, 1002, "/m/a.nif"}},
       true,
       "/m/a.nif",
       "/c/a.obj"},
      {"cancelled with start folders",
       "/meshes/",
       "/sources/",
       {{Step::Cancel, 1002, ""}, {Step::Cancel, 1003, ""}},
       true,
       "/meshes/",
       "/sources/"},
      {"cancelled without start folders",
       "",
       "",
       {{Step::Cancel, 1002, ""}, {Step::Cancel, 1003, ""}},
       false,
       "",
       ""},
      {"typed text gives way to the last chosen path",
       "",
       "",
       {{Step::Confirm, 1002, "/m/a.nif"}, {Step::Type, 1000, "/typed.nif"}, {Step::Cancel, 1002, ""}},
       false,
       "/m/a.nif",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    settings_.DirDestination = c.dirDestination;
    settings_.DirCollision = c.dirCollision;
    FakeDialogServices ui;
    TestDialog dialog(settings_, catalogue_);
    for (const Step& step : c.steps)
      ui.queueAction([&ui, step] {
        if (step.kind == Step::Type) return ui.typeText(step.id, step.text);
        if (step.kind == Step::Confirm)
          ui.fakeChooser().confirmNext(step.text);
        else
          ui.fakeChooser().cancelNext();
        ui.click(step.id);
      });
    dialog.doModal(ui);
    EXPECT_EQ(ui.isControlEnabled(kIdOk), c.enabled);
    EXPECT_EQ(ui.controlText(1000), c.nifEdit);
    EXPECT_EQ(ui.controlText(1001), c.collisionEdit);
  }
}

TEST_F(DialogTest, BrowseButtonsAskForTheirFilesFromTheLastPath) {
  settings_.DirDestination = "/meshes/";
  settings_.DirCollision = "/sources/";
  run({[this] { ui_.click(1002); }, [this] { ui_.click(1003); },
       [this] {
         ui_.fakeChooser().confirmNext("/meshes/house.nif");
         ui_.click(1002);
       },
       [this] {
         ui_.typeText(1000, "/elsewhere/typed.nif");
         ui_.click(1002);
       }});
  const std::vector<ChooserRequest>& requests = ui_.fakeChooser().requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::string nifFilter = "Nif Files (*.nif)|*.nif||";
  const std::string bothFilter = "Nif Files (*.nif)|*.nif|Object Files (*.obj)|*.obj||";
  struct Expected {
    std::string filter, folder, fileName;
  };
  const Expected expected[] = {{nifFilter, "/meshes", ""},
                               {bothFilter, "/sources", ""},
                               {nifFilter, "/meshes", ""},
                               {nifFilter, "/meshes", "house"}};
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].filter, expected[i].filter);
    EXPECT_EQ(requests[i].initialFolder, expected[i].folder);
    EXPECT_EQ(requests[i].fileName, expected[i].fileName);
    EXPECT_EQ(requests[i].defaultExtension, "nif");
    EXPECT_FALSE(requests[i].save);
    EXPECT_FALSE(requests[i].folderMode);
    EXPECT_EQ(requests[i].title, "");
  }
}

TEST_F(DialogTest, ConvertHandsTheEngineTheChoicesAndLogsItsResult) {
  struct Case {
    std::string name;
    std::function<void(FakeDialogServices&)> prepare;
    int32_t result;
    int32_t collType, matHandling;
    MaterialMap map;
    std::string templateName;
    std::vector<Shown> lines;
  };
  const Shown engineLine{"engine at work", kGreen};
  const Shown success{"Nif converted successfully", kRed};
  const Case cases[] = {
      {"start state",
       [](FakeDialogServices&) {},
       0,
       1,
       0,
       {{-1, 3741512247u}},
       "rock.nif",
       {engineLine, success, kSeparator}},
      {"chosen material, template and source",
       [](FakeDialogServices& ui) {
         ui.chooseComboEntry(1020, 4);
         ui.chooseComboEntry(1010, 0);
         ui.click(1011);
       },
       4,
       0,
       0,
       {{-1, 500811281u}},
       "anvil.nif.bak",
       {engineLine, {"Ostravelinde returned code: 4", kRed}, kSeparator}},
      {"shape names",
       [](FakeDialogServices& ui) { ui.click(1015); },
       6,
       2,
       1,
       {},
       "rock.nif",
       {engineLine, {"Ostravelinde returned code: 6", kRed}, kSeparator}},
      {"no material selected takes stone",
       [](FakeDialogServices& ui) { ui.comboBox(1020)->setCurSel(-1); },
       0,
       1,
       0,
       {{-1, DEFAULT_MATERIAL_CODE}},
       "rock.nif",
       {{"No collision material selected: using the default stone material (3741512247).", kYellow},
        engineLine,
        success,
        kSeparator}},
      {"only the low 16 bits of the result count",
       [](FakeDialogServices&) {},
       0x10000,
       1,
       0,
       {{-1, 3741512247u}},
       "rock.nif",
       {engineLine, success, kSeparator}},
  };
  settings_.LastTemplate = "rock.nif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDialogServices ui;
    TestDialog dialog(settings_, catalogue_);
    dialog.engineResult = c.result;
    size_t logged = 0;
    ui.queueAction([&] {
      ui.fakeChooser().confirmNext("/meshes/house.nif");
      ui.click(1002);
      ui.fakeChooser().confirmNext("/sources/house.obj");
      ui.click(1003);
      c.prepare(ui);
      logged = shownLines(ui.fakeLogPane(Id::kLog)).size();
      ui.click(kIdOk);
    });
    dialog.doModal(ui);
    EXPECT_FALSE(ui.ended() && ui.endResult() == kIdOk) << "Convert must keep the window open";
    ASSERT_EQ(dialog.calls.size(), 1u);
    const EngineCall& call = dialog.calls[0];
    EXPECT_EQ(call.source, "/sources/house.obj");
    EXPECT_EQ(call.destination, "/meshes/house.nif");
    EXPECT_EQ(call.templ, templates() + "/" + c.templateName);
    EXPECT_EQ(call.skyrimPath, "/games/skyrim");
    EXPECT_EQ(call.collType, c.collType);
    EXPECT_EQ(call.matHandling, c.matHandling);
    EXPECT_EQ(call.map, c.map);
    EXPECT_EQ(call.callback, &CTessovarinDlg::logCallback);
    const std::vector<Shown> all = shownLines(ui.fakeLogPane(Id::kLog));
    EXPECT_EQ(std::vector<Shown>(all.begin() + logged, all.end()), c.lines);
  }
}

TEST_F(DialogTest, ConvertReadsThePathsFromTheEdits) {
  dialog_.realEngine = true;
  size_t logged = 0;
  run({[this, &logged] {
    ui_.fakeChooser().confirmNext("/meshes/house.nif");
    ui_.click(1002);
    ui_.fakeChooser().confirmNext("/sources/house.obj");
    ui_.click(1003);
    ui_.typeText(1001, "");
    logged = log().size();
    ui_.click(kIdOk);
  }});
  EXPECT_EQ(logFrom(logged), (std::vector<Shown>{{"Ostravelinde returned code: 1", kRed}, kSeparator}));
}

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

// The material codes of the collision data written into a mesh; empty when it has none.
std::vector<uint32_t> writtenMaterials(const std::string& mesh) {
  std::vector<uint32_t> codes;
  auto root = nif::DynamicCast<nif::NiAVObject>(nif::ReadNifTree(mesh));
  auto collision = root ? nif::DynamicCast<nif::bhkCollisionObject>(root->GetCollisionObject()) : nullptr;
  auto body = collision ? nif::DynamicCast<nif::bhkRigidBody>(collision->GetBody()) : nullptr;
  auto mopp = body ? nif::DynamicCast<nif::bhkMoppBvTreeShape>(body->GetShape()) : nullptr;
  auto shape = mopp ? nif::DynamicCast<nif::bhkCompressedMeshShape>(mopp->GetShape()) : nullptr;
  auto data = shape ? shape->GetData() : nullptr;
  if (data)
    for (const nif::bhkCMSDMaterial& material : data->GetChunkMaterials())
      codes.push_back(material.skyrimMaterial);
  return codes;
}

TEST_F(DialogTest, ConvertsAMeshWithTheRealEngine) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  std::filesystem::copy_file(
      tess_test::sharedPath("nif/samples/le-cms/cf__Camp_LargeLeatherTent_ExtraCollision.nif"),
      templates() + "/tent.nif");
  // The mesh's own shapes, in a copy, are the collision source: a NIF source takes the chosen material.
  const std::string mesh = dir_.file("driftwood.nif"), source = dir_.file("source.nif");
  for (const std::string& path : {mesh, source}) {
    std::filesystem::copy_file(tess_test::sharedPath("nif/samples/le-cms/cf__Frost_CoastDriftwood01.nif"),
                               path);
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  const std::string original = tess_test::readFile(mesh);
  settings_.LastTemplate = "tent";
  dialog_.realEngine = true;

  size_t logged = 0, afterFirst = 0;
  std::string afterSuccess;
  run({[&] {
    ui_.fakeChooser().confirmNext(mesh);
    ui_.click(1002);
    ui_.fakeChooser().confirmNext(source);
    ui_.click(1003);
    ui_.chooseComboEntry(Id::kMaterialList, 4);  // Wood
    logged = log().size();
    ui_.click(kIdOk);
    afterFirst = log().size();
    afterSuccess = tess_test::readFile(mesh);
    // A file that is no NIF as the template: the mesh stays as it is.
    ui_.chooseComboEntry(Id::kTemplateList, combo(Id::kTemplateList).findString(-1, "rock.nif"));
    ui_.click(kIdOk);
  }});
  const std::vector<Shown> lines = log();
  ASSERT_GT(afterFirst, logged + 2);
  const std::vector<Shown> first(lines.begin() + logged, lines.begin() + afterFirst);
  EXPECT_EQ(first.front(), (Shown{"CollSource:  " + source, kGreen}));
  EXPECT_EQ(first[first.size() - 2], (Shown{"Nif converted successfully", kRed}));
  EXPECT_EQ(first.back(), kSeparator);
  EXPECT_TRUE(afterSuccess != original) << "the mesh was not rewritten";
  EXPECT_EQ(writtenMaterials(mesh), std::vector<uint32_t>{500811281u});

  const std::vector<Shown> second(lines.begin() + afterFirst, lines.end());
  ASSERT_GE(second.size(), 3u);
  EXPECT_EQ(second[second.size() - 3],
            (Shown{"Can't open '" + templates() + "/rock.nif' as template", kRed}));
  EXPECT_EQ(second[second.size() - 2], (Shown{"Ostravelinde returned code: 4", kRed}));
  EXPECT_EQ(tess_test::readFile(mesh), afterSuccess);
}

}  // namespace
}  // namespace test
}  // namespace Vennatrope
