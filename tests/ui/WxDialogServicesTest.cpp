#include <gtest/gtest.h>
#include <unistd.h>
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "TempDir.h"
#include "WindowDump.h"
#include "app/LogLine.h"
#include "app/TessovarinResources.h"
#include "engine/LogType.h"
#include "ui/WxDialogServices.h"
#include "ui/WxLogPane.h"

namespace Vennatrope {
namespace {

struct ShownLine {
  std::string text;  // as the text view holds it
  Rgb colour;
};

// The lines the tests log and what the pane must show for them.
const std::pair<int, std::string> kLogged[] = {{0, "^2abc"},
                                               {0, "^4added: stone"},
                                               {7, "plain"},
                                               {3, "^"},
                                               {1, "two\nlines"},
                                               {2, "done\n"},
                                               {0,
                                                "r\xF6"
                                                "ck"}};
const ShownLine kShown[] = {
    {"abc", {255, 0, 0}},
    {"added: stone", {0, 96, 0}},
    {"plain", {0, 208, 0}},
    {"", {0, 208, 0}},
    {"two", {255, 255, 0}},
    {"lines", {255, 255, 0}},
    {"done", {255, 0, 0}},
    {"r\xEF\xBF\xBD"
     "ck",
     {0, 208, 0}},
};

Rgb colourAt(wxTextCtrl* text, long position) {
  wxTextAttr style;
  EXPECT_TRUE(text->GetStyle(position, style)) << position;
  const wxColour c = style.GetTextColour();
  return {c.Red(), c.Green(), c.Blue()};
}

// Checks text, per-line colour and look of a log pane through the toolkit's own API.
void expectShownLog(wxTextCtrl* text) {
  std::string all;
  for (const ShownLine& line : kShown) all += line.text + "\n";
  EXPECT_EQ(std::string(text->GetValue().utf8_str()), all);
  EXPECT_EQ(text->GetNumberOfLines(), static_cast<int>(std::size(kShown)) + 1);
  for (int i = 0; i < static_cast<int>(std::size(kShown)); ++i) {
    SCOPED_TRACE("line " + std::to_string(i));
    EXPECT_EQ(std::string(text->GetLineText(i).utf8_str()), kShown[i].text);
    // The colour covers the line's first character and its line end.
    const long start = text->XYToPosition(0, i);
    EXPECT_EQ(colourAt(text, start), kShown[i].colour);
    EXPECT_EQ(colourAt(text, start + text->GetLineLength(i)), kShown[i].colour);
  }
  EXPECT_EQ(text->GetBackgroundColour(), *wxBLACK);
  EXPECT_FALSE(text->IsEditable());
  EXPECT_NEAR(text->GetFont().GetFractionalPointSize(), 6.35, 0.01);
}

TEST(WxLogPane, ShowsColouredLinesInAWindow) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "log");
  auto* text = new wxTextCtrl(frame, 1021, wxString(), wxDefaultPosition, wxSize(400, 200),
                              wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL | wxTE_DONTWRAP);
  frame->Show();
  WxLogPane pane(text);
  prepareLogPane(pane);
  EXPECT_EQ(pane.lineCount(), 1);
  for (const auto& [colour, line] : kLogged) appendLogLine(pane, colour, line);
  wxYield();
  expectShownLog(text);
  frame->Destroy();
}

// The line at the top of the view, read from the toolkit.
long topLine(wxTextCtrl* text) {
  long column = 0, row = -1;
  text->HitTest(wxPoint(1, 1), &column, &row);
  return row;
}

void settle() {
  for (int i = 0; i < 10; ++i) wxYield();
}

TEST(WxLogPane, ScrollsDownByTheLinesAddedAlsoWhenScrolledUp) {
  auto* frame = new wxFrame(nullptr, wxID_ANY, "log", wxDefaultPosition, wxSize(400, 300));
  auto* text = new wxTextCtrl(frame, 1021, wxString(), wxDefaultPosition, wxSize(300, 120),
                              wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL | wxTE_DONTWRAP);
  frame->Show();
  WxLogPane pane(text);
  prepareLogPane(pane);
  for (int i = 0; i < 60; ++i) appendLogLine(pane, LOG_COLOUR_GREEN, "line " + std::to_string(i));
  settle();
  // The user scrolls up to the top.
  text->SetScrollPos(wxVERTICAL, 0);
  settle();
  ASSERT_EQ(topLine(text), 0);
  const std::pair<std::string, long> appends[] = {
      {"a\nb\nc", 3}, {"^2x", 1}, {"p\n", 1}, {"^", 1}, {"1\n2\n3\n4\n", 4}};
  long expected = 0;
  for (const auto& [line, added] : appends) {
    appendLogLine(pane, LOG_COLOUR_YELLOW, line);
    settle();
    expected += added;
    EXPECT_EQ(topLine(text), expected) << line;
    EXPECT_EQ(text->PositionToCoords(text->XYToPosition(0, expected)).y, 0) << line;
  }
  frame->Destroy();
}

// Each line is on the screen as soon as it is logged, with no event loop running after it, as the
// toolkit draws it in its own time, and only once: no copy of it stays where the view drew it
// before it scrolled.
TEST(WxLogPane, DrawsEachLineOnceAsItIsLogged) {
  tess_test::TempDir dir("logshot");
  const std::string title = "log lines " + std::to_string(getpid());
  auto* frame =
      new wxFrame(nullptr, wxID_ANY, wxString::FromUTF8(title.c_str()), wxDefaultPosition, wxSize(400, 200));
  // About six lines high, on a panel so that it keeps its size.
  auto* panel = new wxPanel(frame);
  auto* text = new wxTextCtrl(panel, 1021, wxString(), wxPoint(10, 40), wxSize(300, 60),
                              wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL | wxVSCROLL | wxTE_DONTWRAP);
  frame->Show();
  WxLogPane pane(text);
  prepareLogPane(pane);
  settle();
  const wxRect area = logTextArea(wxRect(text->ClientToScreen(wxPoint(0, 0)), text->GetClientSize()));
  // Past the bottom of the view, so that most lines scroll it; the first comes right after the
  // toolkit has drawn the window.
  for (int i = 0; i < 16; ++i) {
    const std::string line = "line " + std::to_string(i) + (i % 3 ? " - - - -" : " scan done.");
    SCOPED_TRACE(line);
    appendLogLine(pane, i % 4, line);
    const std::string atOnce = dir.file(std::to_string(i) + ".xwd");
    ASSERT_TRUE(dumpWindow(title, atOnce));
    settle();
    const std::string settled = dir.file(std::to_string(i) + "-settled.xwd");
    ASSERT_TRUE(dumpWindow(title, settled));
    WindowDump now, later;
    ASSERT_TRUE(readXwd(atOnce, now) && readXwd(settled, later));
    EXPECT_TRUE(pixelsIn(now, area) == pixelsIn(later, area)) << "the log is not drawn as it will be";
    const wxPoint top = text->PositionToCoords(text->XYToPosition(0, i));
    const wxPoint next = text->PositionToCoords(text->XYToPosition(0, i + 1));
    EXPECT_EQ(timesShown(now, wxRect(text->ClientToScreen(top), wxSize(area.width, next.y - top.y)), area),
              1);
  }
  frame->Destroy();
}

DialogTemplate testDialog() {
  using K = ControlKind;
  namespace S = ControlStyle;
  DialogTemplate d;
  d.caption = "Tessovarin";
  d.width = 298;
  d.height = 234;
  d.controls = {
      {1000, K::Edit, "", 84, 18, 180, 14, S::kTabStop},
      {1002, K::PushButton, "...", 270, 18, 19, 14, S::kTabStop},
      {1010, K::ComboBox, "", 84, 54, 180, 72, S::kSorted | S::kTabStop},
      {1011, K::RadioButton, "Collision data", 12, 90, 58, 10, S::kGroup},
      {1012, K::RadioButton, "Collision fallback Mesh", 12, 102, 86, 10, 0},
      {1013, K::RadioButton, "Mesh Data", 12, 114, 50, 10, 0},
      {kIdCancel, K::PushButton, "Exit", 6, 216, 50, 16, S::kTabStop},
      {kIdOk, K::DefaultPushButton, "Convert", 240, 216, 50, 16, S::kTabStop},
      {kNoControlId, K::StaticText, "Nif-File (Skyrim):", 12, 18, 69, 12, S::kGroup | S::kCentreVertical},
      {kNoControlId, K::GroupBox, " Collision Source ", 6, 78, 144, 48, 0},
      {1014, K::RadioButton, "Single:", 162, 90, 32, 10, S::kGroup},
      {1015, K::RadioButton, "Name of NiTriShape", 162, 102, 79, 10, 0},
      {1020, K::ComboBox, "", 198, 88, 90, 88, S::kSorted | S::kTabStop},
      {1021, K::RichEdit, "", 6, 132, 288, 78, S::kTabStop},
  };
  return d;
}

// Sets the window up like a main dialog would and records the commands it gets.
class TestHandler : public DialogHandler {
 public:
  TestHandler(WxDialogServices& ui, std::vector<int> handled) : m_ui(ui), m_handled(std::move(handled)) {}
  bool onInitDialog() override {
    if (initAction) return initAction(), true;
    m_ui.setIcon(kAppIconId);
    m_ui.setTitle("Tessovarin  v0.1.55.0595");
    m_ui.enableControl(kIdOk, false);
    m_ui.checkRadioButton(1012, true);
    m_ui.checkRadioButton(1014, true);
    ComboModel& materials = *m_ui.comboBox(1020);
    const char* names[] = {"Stone", "Wood", "Barrel"};
    for (int i = 0; i < 3; ++i) {
      materials.insertString(i, names[i]);
      materials.setItemData(i, 100u + i);
    }
    materials.setCurSel(1);
    ComboModel& templates = *m_ui.comboBox(1010);
    for (const char* name : {"rock.nif", "Barrel.nif", "anvil.nif"}) templates.addString(name);
    templates.selectString(-1, "ROCK");
    prepareLogPane(*m_ui.logPane(1021));
    for (const auto& [colour, line] : kLogged) appendLogLine(*m_ui.logPane(1021), colour, line);
    if (m_ui.createToolTips()) {
      m_ui.addToolTip(1000, "Path to source NIF-file to be converted");
      m_ui.addToolTip(1009, "no such control");
      m_ui.activateToolTips(true);
    }
    return true;
  }
  bool onCommand(int id) override {
    commands.push_back(id);
    if (id == 1002)
      m_ui.setControlText(1000,
                          "/meshes/r\xC3\xB6"
                          "ck.nif");
    for (int h : m_handled)
      if (h == id) return true;
    return false;
  }
  // The pop-up itself would wait for a user; the test checks the request and the command route.
  void onContextMenu(int x, int y) override { contextPoints.push_back({x, y}); }

  std::vector<int> commands;
  std::vector<std::pair<int, int>> contextPoints;
  std::function<void()> initAction;

 private:
  WxDialogServices& m_ui;
  std::vector<int> m_handled;
};

// Runs `during` inside the modal loop; a timer ends a run that hangs.
int runModalWith(WxDialogServices& ui, TestHandler& handler, std::function<void()> during) {
  wxTheApp->CallAfter([during] { during(); });
  wxTimer guard;
  guard.Bind(wxEVT_TIMER, [&ui](wxTimerEvent&) {
    ADD_FAILURE() << "the modal run did not end";
    ui.endDialog(-99);
  });
  guard.StartOnce(20000);
  return ui.runModal(testDialog(), handler);
}

void sendCommand(wxWindow* control, wxEventType type, int selection = 0) {
  ASSERT_NE(control, nullptr);
  wxCommandEvent event(type, control->GetId());
  event.SetEventObject(control);
  event.SetInt(selection);
  control->GetEventHandler()->ProcessEvent(event);
}

std::vector<std::string> choiceTexts(wxChoice* choice) {
  std::vector<std::string> texts;
  for (unsigned i = 0; i < choice->GetCount(); ++i)
    texts.push_back(std::string(choice->GetString(i).utf8_str()));
  return texts;
}

TEST(WxDialogServices, ModalWindowShowsAndReportsItsControls) {
  WxDialogServices ui(0, nullptr);
  TestHandler handler(ui, {kIdOk, 1002});
  bool inspected = false;
  const int result = runModalWith(ui, handler, [&] {
    wxWindow* window = ui.window();
    ASSERT_NE(window, nullptr);
    inspected = true;
    auto find = [window](int id) { return window->FindWindow(id); };

    EXPECT_EQ(window->GetLabel(), "Tessovarin  v0.1.55.0595");
    EXPECT_TRUE(static_cast<wxTopLevelWindow*>(window)->GetIcon().IsOk());
    EXPECT_FALSE(find(kIdOk)->IsEnabled());
    EXPECT_FALSE(ui.isControlEnabled(kIdOk));
    EXPECT_TRUE(ui.isControlEnabled(kIdCancel));
    expectShownLog(dynamic_cast<wxTextCtrl*>(find(1021)));
    EXPECT_EQ(find(1000)->GetToolTipText(), "Path to source NIF-file to be converted");
    EXPECT_FALSE(ui.hasControl(1009));

    // Combo boxes show the model's order and selection.
    auto* materials = dynamic_cast<wxChoice*>(find(1020));
    ASSERT_NE(materials, nullptr);
    EXPECT_EQ(choiceTexts(materials), (std::vector<std::string>{"Stone", "Wood", "Barrel"}));
    EXPECT_EQ(materials->GetSelection(), 1);
    EXPECT_EQ(ui.controlText(1020), "Wood");
    auto* templates = dynamic_cast<wxChoice*>(find(1010));
    EXPECT_EQ(choiceTexts(templates), (std::vector<std::string>{"anvil.nif", "Barrel.nif", "rock.nif"}));
    EXPECT_EQ(templates->GetSelection(), 2);
    ui.comboBox(1020)->insertString(0, "Glass");
    EXPECT_EQ(materials->GetString(0), "Glass");
    EXPECT_EQ(materials->GetSelection(), 2);  // still "Wood"
    // The user picks an entry: the model follows.
    materials->SetSelection(3);
    sendCommand(materials, wxEVT_CHOICE, 3);
    EXPECT_EQ(ui.comboBox(1020)->curSel(), 3);
    EXPECT_EQ(ui.comboBox(1020)->itemData(3), 102u);
    EXPECT_EQ(ui.controlText(1020), "Barrel");

    // Radio groups.
    EXPECT_EQ(ui.getCheckedRadioButton(1011, 1013), 1012);
    EXPECT_EQ(ui.getCheckedRadioButton(1014, 1015), 1014);
    auto* meshData = dynamic_cast<wxRadioButton*>(find(1013));
    meshData->SetValue(true);  // the user clicks it
    sendCommand(meshData, wxEVT_RADIOBUTTON, 1);
    EXPECT_EQ(ui.getCheckedRadioButton(1011, 1013), 1013);
    EXPECT_EQ(ui.getCheckedRadioButton(1014, 1015), 1014);
    ui.checkRadioButton(1011, true);
    EXPECT_FALSE(dynamic_cast<wxRadioButton*>(find(1013))->GetValue());

    // A context menu request on a control reaches the handler with its screen point; a menu
    // command comes back like a button click.
    const wxPoint at = window->ClientToScreen(wxPoint(30, 40));
    wxContextMenuEvent request(wxEVT_CONTEXT_MENU, 1021, at);
    request.SetEventObject(find(1021));
    find(1021)->GetEventHandler()->ProcessEvent(request);
    EXPECT_EQ(handler.contextPoints, (std::vector<std::pair<int, int>>{{at.x, at.y}}));
    // The main window's menu, answered from the keyboard once it is open: an item's command reaches
    // the handler by its own number, a dismissed menu sends none.
    for (const std::vector<int>& keys :
         {std::vector<int>{WXK_DOWN, WXK_DOWN, WXK_RETURN}, std::vector<int>{WXK_ESCAPE},
          std::vector<int>{WXK_DOWN, WXK_RETURN}}) {
      wxTimer typing;
      typing.Bind(wxEVT_TIMER, [&keys](wxTimerEvent&) {
        wxUIActionSimulator user;
        for (int key : keys) user.Char(key);
      });
      auto menuOpened = [&typing](wxMenuEvent&) { typing.StartOnce(100); };
      window->Bind(wxEVT_MENU_OPEN, menuOpened);
      ui.trackPopupMenu(mainContextMenu(), at.x, at.y);
      window->Unbind(wxEVT_MENU_OPEN, menuOpened);
    }

    // Buttons: a handled command keeps the window open; Exit ends it.
    sendCommand(find(1002), wxEVT_BUTTON);
    EXPECT_EQ(ui.controlText(1000),
              "/meshes/r\xC3\xB6"
              "ck.nif");
    EXPECT_EQ(std::string(dynamic_cast<wxTextCtrl*>(find(1000))->GetValue().utf8_str()),
              "/meshes/r\xC3\xB6"
              "ck.nif");
    ui.enableControl(kIdOk, true);
    sendCommand(find(kIdOk), wxEVT_BUTTON);
    EXPECT_TRUE(static_cast<wxDialog*>(window)->IsModal());
    EXPECT_EQ(ui.controlText(kIdOk), "Convert");
    sendCommand(find(kIdCancel), wxEVT_BUTTON);
  });
  EXPECT_TRUE(inspected);
  EXPECT_EQ(result, kIdCancel);
  EXPECT_EQ(handler.commands, (std::vector<int>{1013, 32772, 32771, 1002, kIdOk, kIdCancel}));
  // Controls exist only while the window runs.
  EXPECT_EQ(ui.window(), nullptr);
  EXPECT_FALSE(ui.hasControl(1000));
  EXPECT_EQ(ui.comboBox(1020), nullptr);
  EXPECT_EQ(ui.logPane(1021), nullptr);
}

TEST(WxDialogServices, WaysToEndTheDialog) {
  struct Case {
    std::string name;
    std::vector<int> handled;
    std::function<void(WxDialogServices&)> action;
    int result;
  };
  const Case cases[] = {
      {"close box", {}, [](WxDialogServices& ui) { ui.window()->Close(); }, kIdCancel},
      {"escape key",
       {},
       [](WxDialogServices& ui) {
         wxKeyEvent key(wxEVT_CHAR_HOOK);
         key.m_keyCode = WXK_ESCAPE;
         ui.window()->GetEventHandler()->ProcessEvent(key);
       },
       kIdCancel},
      {"unhandled OK",
       {},
       [](WxDialogServices& ui) { sendCommand(ui.window()->FindWindow(kIdOk), wxEVT_BUTTON); },
       kIdOk},
      {"endDialog", {kIdCancel}, [](WxDialogServices& ui) { ui.endDialog(7); }, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WxDialogServices ui(0, nullptr);
    TestHandler handler(ui, c.handled);
    EXPECT_EQ(runModalWith(ui, handler, [&] { c.action(ui); }), c.result);
  }

  // Ended while it initialises: the window never shows.
  WxDialogServices ui(0, nullptr);
  TestHandler handler(ui, {});
  handler.initAction = [&ui] { ui.endDialog(5); };
  EXPECT_EQ(ui.runModal(testDialog(), handler), 5);
}

}  // namespace
}  // namespace Vennatrope
