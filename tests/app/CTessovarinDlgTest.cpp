// The main window: its start state, its controls and the browse buttons.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "SharedFiles.h"
#include "app/ControlToolTip.h"
#include "nif/Nif.h"

namespace Vennatrope {
namespace test {
namespace {

TEST_F(DialogTest, OpensWithItsStartState) {
  // Only "ro" is saved here; the window ends up selecting rock.nif and writes that full entry name
  // back to LastTemplate, as the checks at the end expect.
  m_settings.LastTemplate = "ro";
  run();

  EXPECT_EQ(m_ui.title(), "Tessovarin  v0.1.55.0595");
  EXPECT_EQ(m_ui.iconId(), kAppIconId);
  EXPECT_FALSE(m_ui.isControlEnabled(kIdOk));
  EXPECT_TRUE(m_ui.isControlEnabled(kIdCancel));
  struct Radio {
    int id;
    bool checked;
    bool enabled;
  };
  for (const Radio& r : {Radio{1011, false, true}, Radio{1012, true, true}, Radio{1013, false, true},
                         Radio{1014, true, true}, Radio{1015, false, true}, Radio{1016, false, false}}) {
    EXPECT_EQ(m_ui.isRadioButtonChecked(r.id), r.checked) << r.id;
    EXPECT_EQ(m_ui.isControlEnabled(r.id), r.enabled) << r.id;
  }
  EXPECT_FALSE(m_ui.isControlEnabled(Id::kSelectMaterials));
  EXPECT_TRUE(m_ui.isControlEnabled(Id::kMaterialList));

  // Every control named in the tooltip table carries its text; the two ids without a control add nothing.
  EXPECT_TRUE(m_ui.toolTipsActive());
  int withControl = 0;
  for (const ControlToolTip& tip : ControlToolTipTable) {
    // An entry with id -1 ends the table, so no entry after it is checked.
    if (tip.id == -1) break;
    if (!m_ui.hasControl(tip.id)) {
      // Any missing id other than 1008 or 1009 fails here.
      EXPECT_TRUE(tip.id == 1008 || tip.id == 1009) << tip.id;
      continue;
    }
    ++withControl;
    EXPECT_EQ(m_ui.find(tip.id)->toolTip, tip.text) << tip.id;
  }
  // 14 table entries have a control in the window; a change to the table or to the dialog layout
  // must update this count.
  EXPECT_EQ(withControl, 14);

  const FakeLogPane& pane = *m_ui.fakeLogPane(Id::kLog);
  EXPECT_EQ(pane.defaultFormat().face, "Small Fonts");
  EXPECT_EQ(pane.defaultFormat().heightTwips, 127);
  EXPECT_EQ(pane.background(), (Rgb{0, 0, 0}));
  EXPECT_TRUE(pane.readOnly());
  // At opening the log holds exactly the nine lines of one scan of the fixture nif.xml: the scan
  // start, the seven catalogue lines and the scan end. Anything else logged on start fails this
  // check.
  EXPECT_EQ(log(), scanLines(nifXml()));

  // Templates: the folder's file names holding ".nif", sorted without regard to case.
  EXPECT_EQ(entries(Id::kTemplateList),
            (std::vector<std::string>{"anvil.nif.bak", "Barrel.nif", "rock.nif"}));
  // The fixture folder also holds notes.txt and a folder named sub.nif; neither is listed, while
  // anvil.nif.bak is.
  EXPECT_EQ(m_ui.controlText(Id::kTemplateList), "rock.nif");
  EXPECT_EQ(m_settings.LastTemplate, "rock.nif");
  // Materials in catalogue order, each with its code; the saved material is selected.
  EXPECT_EQ(entries(Id::kMaterialList), kMaterialTexts);
  // Each list entry carries, as its item data, the code at the same index in kMaterialCodes.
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
  // Clicking 1015 moves the source group to 1013 and disables the material list. Clicking 1014
  // afterwards enables the list again but leaves 1013 checked. Clicking 1011 after 1015 changes
  // the source without enabling the list again.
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
        // A click on a disabled control does nothing in the fake, so 1016 must be enabled before
        // it can be clicked.
        if (id == 1016) ui.enableControl(1016, true);
        ui.click(id);
      });
    m_dialog.doModal(ui);
    EXPECT_EQ(ui.getCheckedRadioButton(1011, 1013), c.checkedSource);
    EXPECT_EQ(ui.getCheckedRadioButton(1014, 1016), c.checkedMaterial);
    int checkedCount = 0;
    for (int id = 1011; id <= 1013; ++id) checkedCount += ui.isRadioButtonChecked(id);
    // Whatever the clicks, exactly one source button stays checked.
    EXPECT_EQ(checkedCount, 1);
    EXPECT_EQ(ui.isControlEnabled(Id::kSelectMaterials), c.selectEnabled);
    EXPECT_EQ(ui.isControlEnabled(Id::kMaterialList), c.listEnabled);
  }
}

// One user step in the window.
struct Step {
  // Type only fills the edit. Confirm and Cancel set how the fake file chooser answers next, and
  // then click the browse button.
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
  // With both start folders set, the two cancels fill the edits with them and enable OK; with both
  // folders empty, OK stays off. In the last case the cancelled chooser puts "/m/a.nif" back over
  // the typed text, and one chosen path leaves OK disabled.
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
    m_settings.DirDestination = c.dirDestination;
    m_settings.DirCollision = c.dirCollision;
    FakeDialogServices ui;
    TestDialog dialog(m_settings, m_catalogue);
    for (const Step& step : c.steps)
      ui.queueAction([&ui, step] {
        // Typing clicks nothing; the "typing enables nothing" case relies on this.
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
  m_settings.DirDestination = "/meshes/";
  m_settings.DirCollision = "/sources/";
  // Four chooser requests follow: the nif button, the other browse button, the nif button while
  // confirming /meshes/house.nif, and the nif button again after another path is typed into 1000.
  run({[this] { m_ui.click(1002); }, [this] { m_ui.click(1003); },
       [this] {
         m_ui.fakeChooser().confirmNext("/meshes/house.nif");
         m_ui.click(1002);
       },
       [this] {
         m_ui.typeText(1000, "/elsewhere/typed.nif");
         m_ui.click(1002);
       }});
  const std::vector<ChooserRequest>& requests = m_ui.fakeChooser().requests();
  ASSERT_EQ(requests.size(), 4u);
  const std::string nifFilter = "Nif Files (*.nif)|*.nif||";
  const std::string bothFilter = "Nif Files (*.nif)|*.nif|Object Files (*.obj)|*.obj||";
  struct Expected {
    std::string filter, folder, fileName;
  };
  // The trailing slash is dropped from the start folder. The third request still opens plainly in
  // /meshes, because the confirm answers that same request. The fourth opens in /meshes with
  // "house" as its file name, without the extension, and ignores the typed /elsewhere path.
  const Expected expected[] = {{nifFilter, "/meshes", ""},
                               {bothFilter, "/sources", ""},
                               {nifFilter, "/meshes", ""},
                               {nifFilter, "/meshes", "house"}};
  for (size_t i = 0; i < requests.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(requests[i].filter, expected[i].filter);
    EXPECT_EQ(requests[i].initialFolder, expected[i].folder);
    EXPECT_EQ(requests[i].fileName, expected[i].fileName);
    // Both buttons ask for the "nif" default extension, even the one whose filter also offers
    // .obj.
    EXPECT_EQ(requests[i].defaultExtension, "nif");
    EXPECT_FALSE(requests[i].save);
    EXPECT_FALSE(requests[i].folderMode);
    EXPECT_EQ(requests[i].title, "");
  }
}

}  // namespace
}  // namespace test
}  // namespace Vennatrope
