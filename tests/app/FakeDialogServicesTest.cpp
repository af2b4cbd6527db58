/*
 * Tests the fake dialog services the window tests run on, using a small dialog template and a
 * handler that records each event. Queued actions play inside a modal run. The run ends when OK or
 * Cancel is clicked and the handler does not take it, or ends with Cancel once the actions run
 * out. The tests also cover radio groups, combo and log panes looked up by control kind, tool
 * tips, the title and popup menus.
 */
#include <gtest/gtest.h>

#include <vector>

#include "FakeDialogServices.h"
#include "app/LogLine.h"
#include "engine/LogType.h"

namespace Vennatrope {
namespace {

DialogTemplate smallDialog() {
  using K = ControlKind;
  namespace S = ControlStyle;
  DialogTemplate d;
  d.caption = "Small";
  d.width = 200;
  d.height = 120;
  // Radio groups begin at controls with kGroup: 11–13 form one group and 14–15 another, so a click
  // in one group leaves the other alone.
  d.controls = {
      {100, K::Edit, "", 10, 10, 100, 14, S::kTabStop},
      {11, K::RadioButton, "a", 10, 30, 40, 10, S::kGroup},
      {12, K::RadioButton, "b", 10, 42, 40, 10, 0},
      {13, K::RadioButton, "c", 10, 54, 40, 10, 0},
      {kNoControlId, K::StaticText, "label", 60, 30, 40, 10, S::kGroup},
      {14, K::RadioButton, "x", 110, 30, 40, 10, S::kGroup},
      {15, K::RadioButton, "y", 110, 42, 40, 10, 0},
      {20, K::ComboBox, "", 10, 70, 80, 60, S::kSorted | S::kTabStop},
      {21, K::RichEdit, "", 10, 84, 180, 20, S::kTabStop},
      {kIdCancel, K::PushButton, "Exit", 10, 104, 40, 14, S::kTabStop},
      {kIdOk, K::DefaultPushButton, "Go", 150, 104, 40, 14, S::kTabStop},
  };
  return d;
}

// Logs every event; takes the commands listed in `handled`.
class RecordingHandler : public DialogHandler {
 public:
  RecordingHandler(FakeDialogServices& ui, std::vector<int> handled)
      : m_ui(ui), m_handled(std::move(handled)) {}
  bool onInitDialog() override {
    events.push_back("init");
    // Checking one button in each group at init gives both groups a start state.
    m_ui.checkRadioButton(12, true);
    m_ui.checkRadioButton(14, true);
    return true;
  }
  bool onCommand(int id) override {
    events.push_back("command " + std::to_string(id));
    if (id == 30) m_ui.trackPopupMenu({"Default", {{40, "Reload"}, {41, "Save"}}}, 5, 6);
    for (int h : m_handled)
      if (h == id) return true;
    return false;
  }
  void onContextMenu(int x, int y) override {
    events.push_back("context " + std::to_string(x) + "," + std::to_string(y));
    m_ui.trackPopupMenu({"Default", {{40, "Reload"}, {41, "Save"}}}, x, y);
  }
  std::vector<std::string> events;

 private:
  FakeDialogServices& m_ui;
  std::vector<int> m_handled;
};

TEST(FakeDialogServices, RadioGroupsAndCheckedButton) {
  FakeDialogServices ui;
  RecordingHandler handler(ui, {});
  ui.openWindow(smallDialog(), handler);
  EXPECT_EQ(ui.getCheckedRadioButton(11, 13), 12);
  EXPECT_EQ(ui.getCheckedRadioButton(14, 15), 14);

  ui.click(13);  // unchecks 11 and 12 only
  EXPECT_EQ(ui.getCheckedRadioButton(11, 13), 13);
  EXPECT_FALSE(ui.isRadioButtonChecked(12));
  EXPECT_TRUE(ui.isRadioButtonChecked(14));

  ui.click(15);
  EXPECT_EQ(ui.getCheckedRadioButton(14, 15), 15);
  EXPECT_TRUE(ui.isRadioButtonChecked(13));

  // Programmatic checks do not touch the group, as with automatic radio buttons.
  ui.checkRadioButton(11, true);
  EXPECT_EQ(ui.getCheckedRadioButton(11, 13), 11);
  EXPECT_TRUE(ui.isRadioButtonChecked(13));
  ui.checkRadioButton(11, false);
  ui.checkRadioButton(13, false);
  // With none of 11–13 checked, the result is 0.
  EXPECT_EQ(ui.getCheckedRadioButton(11, 13), 0);

  ui.enableControl(14, false);
  ui.click(14);  // disabled: no effect, no command
  EXPECT_FALSE(ui.isRadioButtonChecked(14));
  // Only the clicks on enabled buttons produce commands; programmatic checks send none.
  EXPECT_EQ(handler.events, (std::vector<std::string>{"init", "command 13", "command 15"}));
}

TEST(FakeDialogServices, ModalRunEndsOnUnhandledOkOrCancelOnly) {
  struct Case {
    std::vector<int> handled;
    std::vector<int> clicks;
    int result;
    size_t commands;
  };
  // In the first case the two handled OKs keep the dialog open and the unhandled Cancel ends it.
  // The last OK never runs, which gives three commands.
  const Case cases[] = {
      {{kIdOk}, {kIdOk, kIdOk, kIdCancel, kIdOk}, kIdCancel, 3},  // a handled OK keeps the dialog open
      {{}, {kIdOk, kIdCancel}, kIdOk, 1},
      {{kIdOk}, {kIdOk}, kIdCancel, 1},  // actions ran out: the user closed it
      {{kIdCancel}, {kIdCancel, 11}, kIdCancel, 2},
  };
  for (const Case& c : cases) {
    FakeDialogServices ui;
    RecordingHandler handler(ui, c.handled);
    for (int id : c.clicks) ui.queueAction([&ui, id] { ui.click(id); });
    EXPECT_EQ(ui.runModal(smallDialog(), handler), c.result);
    // The events hold the init entry plus one entry per command.
    EXPECT_EQ(handler.events.size(), 1 + c.commands);
  }
}

TEST(FakeDialogServices, ControlsMenusAndToolTips) {
  FakeDialogServices ui;
  RecordingHandler handler(ui, {40});
  ui.queueAction([&] {
    ui.typeText(100, "/meshes/rock.nif");
    ui.comboBox(20)->addString("b");
    ui.comboBox(20)->addString("A");
    // The combo is sorted, so index 1 is "b", after "A".
    ui.chooseComboEntry(20, 1);
    appendLogLine(*ui.logPane(21), LOG_COLOUR_GREEN, "^2hello");
    ui.createToolTips();
    ui.addToolTip(100, "path");
    // 1009 has no control in this template, and the call must not add one.
    ui.addToolTip(1009, "nowhere");
    ui.activateToolTips(true);
    ui.setTitle("Small  v1");
    // The next popup picks 40, which reaches the handler as command 40; the popup after it is
    // dismissed and sends no command.
    ui.chooseMenuItemNext(40);
    ui.requestContextMenu(7, 8);
    ui.requestContextMenu(9, 9);  // dismissed
  });
  EXPECT_EQ(ui.runModal(smallDialog(), handler), kIdCancel);
  EXPECT_EQ(ui.controlText(100), "/meshes/rock.nif");
  EXPECT_EQ(ui.controlText(20), "b");
  EXPECT_EQ(ui.controlText(kIdOk), "Go");
  // The leading "^2" is not part of the shown text, and the line ends with CR LF.
  EXPECT_EQ(ui.fakeLogPane(21)->text(), "hello\r\n");
  EXPECT_EQ(ui.find(100)->toolTip, "path");
  EXPECT_FALSE(ui.hasControl(1009));
  EXPECT_TRUE(ui.toolTipsActive());
  EXPECT_EQ(ui.title(), "Small  v1");
  // comboBox and logPane return null for a control of another kind.
  EXPECT_EQ(ui.comboBox(21), nullptr);
  EXPECT_EQ(ui.logPane(20), nullptr);
  ASSERT_EQ(ui.shownMenus().size(), 2u);
  EXPECT_EQ(ui.shownMenus()[0].screenX, 7);
  EXPECT_EQ(handler.events, (std::vector<std::string>{"init", "context 7,8", "command 40", "context 9,9"}));
}

}  // namespace
}  // namespace Vennatrope
