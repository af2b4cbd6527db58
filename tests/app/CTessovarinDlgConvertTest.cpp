// The main window's Convert: what it hands the engine and what it logs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SharedFiles.h"
#include "app/ControlToolTip.h"
#include "nif/Nif.h"
#include "settings/DefaultMaterial.h"

namespace Vennatrope {
namespace test {
namespace {

// The material codes of the collision data written into a mesh; empty when it has none.
std::vector<uint32_t> writtenMaterials(const std::string& mesh) {
  // Each link of the chain is cast to the type the collision data should have. A missing object or
  // a wrong type yields null, which stops the walk, and the result is an empty list instead of a
  // crash.
  std::vector<uint32_t> codes;
  auto root = nif::DynamicCast<nif::NiAVObject>(nif::ReadNifTree(mesh));
  auto collision = root ? nif::DynamicCast<nif::bhkCollisionObject>(root->GetCollisionObject()) : nullptr;
  auto body = collision ? nif::DynamicCast<nif::bhkRigidBody>(collision->GetBody()) : nullptr;
  auto mopp = body ? nif::DynamicCast<nif::bhkMoppBvTreeShape>(body->GetShape()) : nullptr;
  auto shape = mopp ? nif::DynamicCast<nif::bhkCompressedMeshShape>(mopp->GetShape()) : nullptr;
  auto data = shape ? shape->GetData() : nullptr;
  // One code per chunk material, in the order the data stores them.
  if (data)
    for (const nif::bhkCMSDMaterial& material : data->GetChunkMaterials())
      codes.push_back(material.skyrimMaterial);
  return codes;
}

// Each case builds its own FakeDialogServices and TestDialog, so no choice carries over. Before
// prepare runs, the chooser gives house.nif as destination and house.obj as source. In the start
// state the call gets collType 1, matHandling 0 and the map {-1 → 3741512247}. A nonzero result
// logs "Ostravelinde returned code: N" in place of the success line.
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
  // Every case expects this line from the engine run before the result line, except the
  // no-material case, which adds a warning before it.
  const Shown engineLine{"engine at work", kGreen};
  const Shown success{"Nif converted successfully", kRed};
  // In the last case 0x10000 has low 16 bits 0, so it counts as success, like 0.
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
  // With LastTemplate set to rock.nif, the template list starts on rock.nif, which is the template
  // the untouched cases expect in call.templ.
  m_settings.LastTemplate = "rock.nif";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeDialogServices ui;
    TestDialog dialog(m_settings, m_catalogue);
    // This is the value the faked engine returns for this case's conversion.
    dialog.engineResult = c.result;
    size_t logged = 0;
    ui.queueAction([&] {
      ui.fakeChooser().confirmNext("/meshes/house.nif");
      ui.click(1002);
      ui.fakeChooser().confirmNext("/sources/house.obj");
      ui.click(1003);
      c.prepare(ui);
      // The log is counted after prepare, so only the lines logged from the Convert click onward
      // are compared.
      logged = shownLines(ui.fakeLogPane(Id::kLog)).size();
      ui.click(kIdOk);
    });
    dialog.doModal(ui);
    // A dialog ended with kIdOk would mean the button closed the window instead of converting.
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
    // The engine must be handed the dialog's own log callback.
    EXPECT_EQ(call.callback, &CTessovarinDlg::logCallback);
    const std::vector<Shown> all = shownLines(ui.fakeLogPane(Id::kLog));
    EXPECT_EQ(std::vector<Shown>(all.begin() + logged, all.end()), c.lines);
  }
}

// Input given while a conversion runs is dropped: once the conversion is over it has started no
// second conversion, changed no choice and not closed the window. Input given afterwards is taken.
TEST_F(DialogTest, TakesNoInputWhileItConverts) {
  // The given flag makes the inputs below go in only during the first conversion, so the second
  // conversion runs untouched. blocked records whether input was blocked at that moment.
  bool blocked = false, given = false;
  m_dialog.duringConversion = [&] {
    if (given) return;
    given = true;
    blocked = m_ui.inputBlocked();
    // None of these may act. Afterwards the test checks that the second queued action still ran
    // (the window stayed open), that no menu was shown, and that both calls kept the start-state
    // values.
    m_ui.click(kIdOk);
    m_ui.click(Id::kSourceCollisionData);
    m_ui.click(Id::kMaterialShapeName);
    m_ui.chooseComboEntry(Id::kMaterialList, 4);
    m_ui.typeText(Id::kNifPath, "/elsewhere.nif");
    m_ui.requestContextMenu(10, 10);
    m_ui.closeWindow();
  };
  // The first action starts the conversion that receives the dropped input. The second runs after
  // it and converts again, which makes the second call.
  run({[&] {
         m_ui.fakeChooser().confirmNext("/meshes/house.nif");
         m_ui.click(Id::kBrowseNif);
         m_ui.fakeChooser().confirmNext("/sources/house.obj");
         m_ui.click(Id::kBrowseCollision);
         m_ui.click(kIdOk);
       },
       [&] {
         EXPECT_FALSE(m_ui.inputBlocked());
         m_ui.click(kIdOk);
       }});
  EXPECT_TRUE(blocked) << "the conversion ran with the window taking input";
  EXPECT_TRUE(m_ui.shownMenus().empty());
  // Exactly two: the OK pressed inside the conversion started none.
  ASSERT_EQ(m_dialog.calls.size(), 2u);
  for (const EngineCall& call : m_dialog.calls) {
    EXPECT_EQ(call.destination, "/meshes/house.nif");
    EXPECT_EQ(call.collType, 1);
    EXPECT_EQ(call.matHandling, 0);
    EXPECT_EQ(call.map, (MaterialMap{{-1, 3741512247u}}));
  }
}

// What the window shows when a conversion fails: the reason, naming the field or whose file it
// was, before the result line. The paths come from the edits as they are when Convert is pressed.
TEST_F(DialogTest, AFailedConversionSaysWhyAndWhoseFileItWas) {
  // These cases use the real engine, so the reasons logged come from actually reading the files.
  const std::string box = fixturePath("box.obj");
  // A template that has what a template needs, and one whose root is a plain node.
  nif::Ref<nif::BSFadeNode> fade = new nif::BSFadeNode;
  fade->SetCollisionObject(new nif::bhkCollisionObject);
  nif::WriteNifTree(templates() + "/good.nif", fade);
  nif::WriteNifTree(templates() + "/plain.nif", new nif::NiNode);
  // missing.nif is never created. extensionless holds OBJ content under a name with no extension,
  // so only the name makes it unreadable.
  const std::string mesh = m_dir.file("missing.nif"), extensionless = m_dir.file("boxes");
  std::filesystem::copy_file(box, extensionless);
  // These three green lines are logged only when both fields are set, before any file is read.
  const auto paths = [&](const std::string& source, const std::string& destination,
                         const std::string& templ) {
    return std::vector<Shown>{{"CollSource:  " + source, kGreen},
                              {"CollTemplate:  " + templates() + "/" + templ, kGreen},
                              {"Destination:  " + destination, kGreen}};
  };
  const auto join = [](std::vector<Shown> a, const std::vector<Shown>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  };
  const Shown fromObj{"Getting geometry from OBJ.", kGreen};

  struct Case {
    const char* name;
    std::string nifField, collisionField, templ;
    std::vector<Shown> lines;  // up to the result line
    int result;
  };
  // Result codes shown here: 1 for an empty field, 6 for an unreadable source, 4 for an unusable
  // template and 3 for an unreadable mesh. The empty-field cases log no path lines, because the
  // check stops before reading.
  const Case cases[] = {
      {"empty Nif-File field",
       "",
       box,
       "good.nif",
       {{"The Nif-File field is empty: name the mesh NIF that receives the collision.", kRed}},
       1},
      {"empty Collision-File field",
       mesh,
       "",
       "good.nif",
       {{"The Collision-File field is empty: name the NIF or OBJ file the collision is made from.", kRed}},
       1},
      {"both empty",
       "",
       "",
       "good.nif",
       {{"The Nif-File field is empty: name the mesh NIF that receives the collision.", kRed},
        {"The Collision-File field is empty: name the NIF or OBJ file the collision is made from.", kRed}},
       1},
      {"source without extension", mesh, extensionless, "good.nif",
       join(paths(extensionless, mesh, "good.nif"),
            {{"Reading the collision source '" + extensionless +
                  "' failed: its name ends in neither \"nif\" nor \"obj\": only NIF and OBJ files are read",
              kRed},
             {"Can't get geometry from input file.", kRed}}),
       6},
      {"template with a NiNode root", mesh, box, "plain.nif",
       join(paths(box, mesh, "plain.nif"),
            {fromObj,
             {"Reading the template '" + templates() +
                  "/plain.nif' failed: its root is a NiNode; a template needs a BSFadeNode root with a "
                  "bhkCollisionObject",
              kRed},
             {"Can't open '" + templates() + "/plain.nif' as template", kRed}}),
       4},
      {"missing mesh", mesh, box, "good.nif",
       join(paths(box, mesh, "good.nif"),
            {fromObj,
             {"Reading the mesh '" + mesh + "' failed: No such file or directory", kRed},
             {"Can't open '" + mesh + "' as template", kRed}}),
       3},
  };
  // Unlike the first test, these cases share m_dialog and m_ui.
  m_dialog.realEngine = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    size_t logged = 0;
    m_ui.queueAction([&] {
      m_ui.fakeChooser().confirmNext("/meshes/house.nif");
      m_ui.click(Id::kBrowseNif);
      m_ui.fakeChooser().confirmNext("/sources/house.obj");
      m_ui.click(Id::kBrowseCollision);
      // Typing after browsing replaces the chooser's paths, so the edits' text at the click is
      // what gets used.
      m_ui.typeText(Id::kNifPath, c.nifField);
      m_ui.typeText(Id::kCollisionPath, c.collisionField);
      // findString(-1, …) searches the whole list and returns the index of the case's template.
      m_ui.chooseComboEntry(Id::kTemplateList, combo(Id::kTemplateList).findString(-1, c.templ));
      logged = log().size();
      m_ui.click(kIdOk);
    });
    m_dialog.doModal(m_ui);
    // Every case ends with its result line and the separator.
    const std::vector<Shown> expected =
        join(c.lines, {{"Ostravelinde returned code: " + std::to_string(c.result), kRed}, kSeparator});
    EXPECT_EQ(logFrom(logged), expected);
  }
}

// With the template list empty the conversion does not start: the log says that no template is
// chosen and why, and the result is the one for a template that cannot be used (or for an empty
// field, which is named too).
TEST_F(DialogTest, WithoutATemplateTheConversionSaysWhy) {
  const std::string choose =
      "Choose a folder of templates with the \"...\" button beside the template list; a template is a Skyrim "
      "mesh NIF with a BSFadeNode root and a bhkCollisionObject over a bhkCompressedMeshShape.";
  // empty holds only notes.txt. late is empty at scan time and gets rock.nif only inside the
  // queued action, after the window has filled its lists.
  const std::string empty = m_dir.file("empty"), late = m_dir.file("late");
  std::filesystem::create_directories(empty);
  tess_test::writeFile(empty + "/notes.txt", "x");
  std::filesystem::create_directories(late);
  struct Case {
    const char* name;
    std::string folder;
    std::string nifField;
    std::vector<Shown> lines;
  };
  const Case cases[] = {
      {"no folder set",
       "",
       "/meshes/house.nif",
       {{"No template is chosen: no template folder is set. " + choose, kRed},
        {"Ostravelinde returned code: 4", kRed}}},
      {"missing folder",
       m_dir.file("gone"),
       "/meshes/house.nif",
       {{"No template is chosen: the template folder '" + m_dir.file("gone") + "' cannot be opened. " +
             choose,
         kRed},
        {"Ostravelinde returned code: 4", kRed}}},
      {"folder without NIF files",
       empty,
       "/meshes/house.nif",
       {{"No template is chosen: the template folder '" + empty + "' holds no NIF file. " + choose, kRed},
        {"Ostravelinde returned code: 4", kRed}}},
      {"NIF files come after the scan",
       late,
       "/meshes/house.nif",
       {{"No template is chosen: the template list was filled before the NIF files now in '" + late +
             "' came there. \"Reload Directories\" in the right-click menu lists them.",
         kRed},
        {"Ostravelinde returned code: 4", kRed}}},
      {"and an empty field",
       "",
       "",
       {{"The Nif-File field is empty: name the mesh NIF that receives the collision.", kRed},
        {"No template is chosen: no template folder is set. " + choose, kRed},
        {"Ostravelinde returned code: 1", kRed}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // This makes late empty again before each window scans it.
    std::filesystem::remove(late + "/rock.nif");
    // Each case works on a copy, so m_settings keeps its own template folder.
    Configuration settings = m_settings;
    settings.PathTemplate = c.folder;
    FakeDialogServices ui;
    TestDialog dialog(settings, m_catalogue);
    size_t logged = 0;
    ui.queueAction([&] {
      ui.fakeChooser().confirmNext("/meshes/house.nif");
      ui.click(Id::kBrowseNif);
      ui.fakeChooser().confirmNext("/sources/house.obj");
      ui.click(Id::kBrowseCollision);
      ui.typeText(Id::kNifPath, c.nifField);
      // Written after the lists were filled, so only the case that points at late sees a NIF file
      // that arrived after the scan.
      tess_test::writeFile(late + "/rock.nif", "x");
      logged = shownLines(ui.fakeLogPane(Id::kLog)).size();
      ui.click(kIdOk);
    });
    dialog.doModal(ui);
    // In every case the engine is never started.
    EXPECT_TRUE(dialog.calls.empty()) << "the engine was started without a template";
    std::vector<Shown> expected = c.lines;
    expected.push_back(kSeparator);
    const std::vector<Shown> all = shownLines(ui.fakeLogPane(Id::kLog));
    EXPECT_EQ(std::vector<Shown>(all.begin() + logged, all.end()), expected);
  }
}

// The real engine converts a sample mesh with a sample template, then fails on a non-NIF template,
// and the failure must leave the mesh as the success wrote it.
TEST_F(DialogTest, ConvertsAMeshWithTheRealEngine) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  // The sample becomes the template tent.nif. The LastTemplate "tent" set below selects it by
  // prefix.
  std::filesystem::copy_file(
      tess_test::sharedPath("nif/samples/le-cms/cf__Camp_LargeLeatherTent_ExtraCollision.nif"),
      templates() + "/tent.nif");
  // The mesh's own shapes, in a copy, are the collision source: a NIF source takes the chosen material.
  const std::string mesh = m_dir.file("driftwood.nif"), source = m_dir.file("source.nif");
  // The same sample is copied twice: once as the mesh that receives the collision, and once as the
  // source whose shapes it is made from.
  for (const std::string& path : {mesh, source}) {
    std::filesystem::copy_file(tess_test::sharedPath("nif/samples/le-cms/cf__Frost_CoastDriftwood01.nif"),
                               path);
    // Owner write is added so the copies are writable whatever permissions the sample has.
    std::filesystem::permissions(path, std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::add);
  }
  const std::string original = tess_test::readFile(mesh);
  m_settings.LastTemplate = "tent";
  m_dialog.realEngine = true;

  size_t logged = 0, afterFirst = 0;
  std::string afterSuccess;
  run({[&] {
    m_ui.fakeChooser().confirmNext(mesh);
    m_ui.click(1002);
    m_ui.fakeChooser().confirmNext(source);
    m_ui.click(1003);
    m_ui.chooseComboEntry(Id::kMaterialList, 4);  // Wood
    logged = log().size();
    m_ui.click(kIdOk);
    afterFirst = log().size();
    // The mesh bytes after the successful conversion, used to show the failed one changes nothing.
    afterSuccess = tess_test::readFile(mesh);
    // A file that is no NIF as the template: the mesh stays as it is.
    m_ui.chooseComboEntry(Id::kTemplateList, combo(Id::kTemplateList).findString(-1, "rock.nif"));
    m_ui.click(kIdOk);
  }});
  const std::vector<Shown> lines = log();
  // More than two lines, so the first line, the success line and the separator can all be indexed.
  ASSERT_GT(afterFirst, logged + 2);
  const std::vector<Shown> first(lines.begin() + logged, lines.begin() + afterFirst);
  EXPECT_EQ(first.front(), (Shown{"CollSource:  " + source, kGreen}));
  EXPECT_EQ(first[first.size() - 2], (Shown{"Nif converted successfully", kRed}));
  EXPECT_EQ(first.back(), kSeparator);
  EXPECT_TRUE(afterSuccess != original) << "the mesh was not rewritten";
  // This is the code that the first test's cases give for the material entry at index 4.
  EXPECT_EQ(writtenMaterials(mesh), std::vector<uint32_t>{500811281u});

  const std::vector<Shown> second(lines.begin() + afterFirst, lines.end());
  ASSERT_GE(second.size(), 3u);
  // The failed second conversion ends with the template error, code 4 and the separator.
  EXPECT_EQ(second[second.size() - 3],
            (Shown{"Can't open '" + templates() + "/rock.nif' as template", kRed}));
  EXPECT_EQ(second[second.size() - 2], (Shown{"Ostravelinde returned code: 4", kRed}));
  EXPECT_EQ(tess_test::readFile(mesh), afterSuccess);
}

}  // namespace
}  // namespace test
}  // namespace Vennatrope
