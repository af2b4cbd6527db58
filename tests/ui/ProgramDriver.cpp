// Preloaded into the running program by the program test: once the main window is up it uses it as a
// user would, through the toolkit (both browse buttons with the file choosers answered, a template
// picked from the list, Convert pressed, "Reload Directories" chosen from the right-click menu),
// writes down what the window showed and every toolkit assertion, dumps the window while the
// conversion runs, takes a screenshot and presses Exit. Asked to, it also clicks and types into the
// window while the conversion runs, as an impatient user would. What to choose comes from the
// environment the test starts the program with.
#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/timer.h>
#include <wx/uiaction.h>

// After the toolkit's headers: the X headers define macros such as None and Status.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

std::string fromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::string utf8(const wxString& text) {
  const wxScopedCharBuffer buffer = text.utf8_str();
  return std::string(buffer.data(), buffer.length());
}

// Report lines go to the file immediately, so that nothing is lost when the program ends or hangs.
void note(const std::string& key, const std::string& value) {
  std::ofstream(fromEnvironment("TESS_DRIVE_REPORT"), std::ios::app) << key << ": " << value << "\n";
}

// Instead of the toolkit's assertion dialog, which would wait for a user.
void noteAssertion(const wxString& file, int line, const wxString& function, const wxString& condition,
                   const wxString& message) {
  note("assertion", utf8(file) + ":" + std::to_string(line) + " " + utf8(function) + ": " + utf8(condition) +
                        " " + utf8(message));
}

class Driver : public wxModalDialogHook {
 public:
  Driver() {
    if (fromEnvironment("TESS_DRIVE_REPORT").empty()) return;
    // The programs the driver starts (the screenshot tool) must not load it again.
    unsetenv("LD_PRELOAD");
    wxSetAssertHandler(noteAssertion);
    Register();
  }

 protected:
  int Enter(wxDialog* dialog) override {
    // Some dialogs pass the hook twice on their way to the screen.
    if (dialog == m_main || dialog == m_chooser) return wxID_NONE;
    if (dialog->FindWindow(1021) != nullptr && m_main == nullptr) {
      m_main = m_mainSeen = dialog;
      // The whole run must not hang the test: close the window when it takes too long.
      after(90000, [this] {
        if (!m_main) return;
        note("timeout", "yes");
        finish();
      });
      after(700, [this] { drive(); });
    } else if (auto* files = dynamic_cast<wxFileDialog*>(dialog)) {
      m_chooser = files;
      note("chooser", utf8(files->GetWildcard()) + " in " + utf8(files->GetDirectory()));
      const std::string answer = m_nextAnswer;
      m_nextAnswer.clear();
      after(500, [this, files, answer] {
        if (m_chooser != files) return;
        if (answer.empty()) return files->EndModal(wxID_CANCEL);
        files->SetPath(wxString::FromUTF8(answer.c_str()));
        after(300, [this, files] {
          if (m_chooser == files) files->EndModal(wxID_OK);
        });
      });
    } else {
      note("unexpected window", utf8(dialog->GetTitle()));
      after(300, [dialog] { dialog->EndModal(wxID_CANCEL); });
    }
    return wxID_NONE;
  }

  void Exit(wxDialog* dialog) override {
    if (dialog == m_chooser) m_chooser = nullptr;
    // The program ends after its window: no timer may outlive the toolkit.
    if (dialog == m_mainSeen) m_timers.clear();
  }

 private:
  // Runs `action` once after `ms` milliseconds, inside whatever event loop runs then.
  void after(int ms, std::function<void()> action) {
    m_timers.push_back(std::make_unique<wxTimer>());
    wxTimer* timer = m_timers.back().get();
    timer->Bind(wxEVT_TIMER, [action](wxTimerEvent&) { action(); });
    timer->StartOnce(ms);
  }

  wxWindow* control(int id) { return m_main ? m_main->FindWindow(id) : nullptr; }

  // A click on an enabled button; a disabled one takes no click.
  void click(int id) {
    wxWindow* button = control(id);
    if (!button || !button->IsEnabled()) return note("not clickable", std::to_string(id));
    wxCommandEvent event(wxEVT_BUTTON, id);
    event.SetEventObject(button);
    button->GetEventHandler()->ProcessEvent(event);
  }

  void pick(int id, const std::string& entry) {
    auto* list = dynamic_cast<wxChoice*>(control(id));
    const int index = list ? list->FindString(wxString::FromUTF8(entry.c_str()), true) : wxNOT_FOUND;
    if (index == wxNOT_FOUND) return note("not in the list", entry);
    list->SetSelection(index);
    wxCommandEvent event(wxEVT_CHOICE, id);
    event.SetEventObject(list);
    event.SetInt(index);
    list->GetEventHandler()->ProcessEvent(event);
  }

  void noteState(const std::string& when) {
    note(when + " convert enabled", control(1)->IsEnabled() ? "yes" : "no");
    note(when + " mesh", utf8(static_cast<wxTextCtrl*>(control(1000))->GetValue()));
    note(when + " source", utf8(static_cast<wxTextCtrl*>(control(1001))->GetValue()));
    note(when + " template", utf8(static_cast<wxChoice*>(control(1010))->GetStringSelection()));
  }

  // Every log line with the colour of its first character.
  void noteLog() {
    auto* log = static_cast<wxTextCtrl*>(control(1021));
    for (int line = 0; line + 1 < log->GetNumberOfLines(); ++line) {
      wxTextAttr style;
      log->GetStyle(log->XYToPosition(0, line), style);
      const wxColour c = style.GetTextColour();
      note("log", std::to_string(c.Red()) + "," + std::to_string(c.Green()) + "," + std::to_string(c.Blue()) +
                      " " + utf8(log->GetLineText(line)));
    }
  }

  void drive() {
    note("title", utf8(m_main->GetTitle()));
    noteState("start");
    m_nextAnswer = fromEnvironment("TESS_DRIVE_MESH");
    click(1002);  // returns when the chooser is closed
    m_nextAnswer = fromEnvironment("TESS_DRIVE_SOURCE");
    click(1003);
    pick(1010, fromEnvironment("TESS_DRIVE_TEMPLATE"));
    noteState("ready");
    // The window is drawn in full before Convert is pressed, as a user would see it.
    after(500, [this] { convert(); });
  }

  void convert() {
    control(1021)->Bind(wxEVT_TEXT, [this](wxCommandEvent& event) {
      event.Skip();
      if (!m_converting) return;
      if (m_inputDuringConversion) {
        m_inputDuringConversion = false;
        giveInputDuringConversion();
      }
      watchConversionLine();
    });
    m_inputDuringConversion = fromEnvironment("TESS_DRIVE_INPUT_DURING_CONVERSION") == "yes";
    m_converting = true;
    click(1);  // the conversion runs inside the click
    m_converting = false;
    after(700, [this] {
      noteLog();
      for (int id : {1011, 1012, 1013})
        if (static_cast<wxRadioButton*>(control(id))->GetValue())
          note("converted source radio", std::to_string(id));
      const std::string shot = fromEnvironment("TESS_DRIVE_SCREENSHOT");
      if (!shot.empty()) note("screenshot", screenshot(shot) ? "taken" : "failed");
      shootLastLine("converted");
      reloadFromMenu();
    });
  }

  // Real input through the X server, given inside the conversion as its first line is written:
  // Convert clicked twice, the "Collision data" radio clicked, Escape pressed and the close box
  // clicked (the request a window manager sends for it). It goes through a connection of its own
  // and waits only for the server to take it, not for the program, so it waits in the program's
  // queue as a user's input would.
  void giveInputDuringConversion() {
    const std::unique_ptr<Display, int (*)(Display*)> display(XOpenDisplay(nullptr), XCloseDisplay);
    if (!display) return note("input during conversion", "no display");
    Display* x = display.get();
    const auto clickOn = [this, x](int id) {
      wxWindow* target = control(id);
      const wxSize size = target->GetClientSize();
      const wxPoint at = target->ClientToScreen(wxPoint(size.x / 2, size.y / 2));
      XTestFakeMotionEvent(x, -1, at.x, at.y, CurrentTime);
      XTestFakeButtonEvent(x, 1, True, CurrentTime);
      XTestFakeButtonEvent(x, 1, False, CurrentTime);
    };
    clickOn(1);
    clickOn(1);
    clickOn(1011);
    const KeyCode escape = XKeysymToKeycode(x, XK_Escape);
    XTestFakeKeyEvent(x, escape, True, CurrentTime);
    XTestFakeKeyEvent(x, escape, False, CurrentTime);
    const Window window = topLevelWindow(x, utf8(m_main->GetTitle()));
    if (!window) return note("input during conversion", "no window to close");
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = window;
    close.xclient.message_type = XInternAtom(x, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(x, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(x, window, False, NoEventMask, &close);
    XSync(x, False);
    note("input during conversion", "given");
  }

  // The X window of the top-level window titled `title`; 0 when there is none.
  static Window topLevelWindow(Display* x, const std::string& title) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return 0;
    const std::unique_ptr<Window, int (*)(void*)> childList(children, XFree);
    for (unsigned i = 0; i < count; ++i) {
      char* name = nullptr;
      if (!XFetchName(x, children[i], &name) || !name) continue;
      const std::unique_ptr<char, int (*)(void*)> held(name, XFree);
      if (title == name) return children[i];
    }
    return 0;
  }

  // Called inside the conversion as a log line is written, before it is drawn. Dumps the window as
  // the conversion's first line is written and again as its second one is: by then the first line
  // must be on the screen, where it is noted.
  void watchConversionLine() {
    auto* log = static_cast<wxTextCtrl*>(control(1021));
    const int written = log->GetNumberOfLines() - 2;  // the text ends in a line end
    if (m_conversionShots == 0) {
      m_firstConversionLine = written;
    } else if (m_conversionShots == 1) {
      const wxPoint top = log->PositionToCoords(log->XYToPosition(0, m_firstConversionLine));
      const wxPoint next = log->PositionToCoords(log->XYToPosition(0, m_firstConversionLine + 1));
      const wxRect line(log->ClientToScreen(top), wxSize(log->GetClientSize().x, next.y - top.y));
      note("conversion line", utf8(log->GetLineText(m_firstConversionLine)));
      note("conversion line rect", rectText(line));
      note("log rect", rectText(log->GetScreenRect()));
    } else {
      return;
    }
    const std::string shot =
        fromEnvironment("TESS_DRIVE_REPORT") + "." + std::to_string(++m_conversionShots) + ".xwd";
    if (screenshot(shot)) note("conversion shot", shot);
  }

  // Dumps the window as it shows the log now and notes where the log's last line and its client
  // area lie on the screen. The text ends in a line end, so the very last line holds nothing.
  void shootLastLine(const std::string& when) {
    auto* log = static_cast<wxTextCtrl*>(control(1021));
    const int last = log->GetNumberOfLines() - 2;
    const wxPoint top = log->PositionToCoords(log->XYToPosition(0, last));
    const wxPoint below = log->PositionToCoords(log->XYToPosition(0, last + 1));
    note(when + " last line", utf8(log->GetLineText(last)));
    note(when + " last line rect",
         rectText(wxRect(log->ClientToScreen(top), wxSize(log->GetClientSize().x, below.y - top.y))));
    note(when + " log client rect",
         rectText(wxRect(log->ClientToScreen(wxPoint(0, 0)), log->GetClientSize())));
    const std::string shot = fromEnvironment("TESS_DRIVE_REPORT") + "." + when + ".xwd";
    if (screenshot(shot)) note(when + " shot", shot);
  }

  static std::string rectText(const wxRect& r) {
    return std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
           std::to_string(r.height);
  }

  // Right-clicks the window's background and picks the menu's first item from the keyboard.
  void reloadFromMenu() {
    note("menu materials before", std::to_string(static_cast<wxChoice*>(control(1020))->GetCount()));
    m_main->Bind(wxEVT_MENU_OPEN, [this](wxMenuEvent& event) {
      if (wxMenu* menu = event.GetMenu())
        for (const wxMenuItem* item : menu->GetMenuItems()) note("menu item", utf8(item->GetItemLabelText()));
      after(200, [] {
        wxUIActionSimulator user;
        user.Char(WXK_DOWN);
        user.Char(WXK_RETURN);
      });
    });
    // The command runs once the menu has closed.
    m_main->Bind(wxEVT_MENU_CLOSE, [this](wxMenuEvent&) {
      after(500, [this] {
        auto* materials = static_cast<wxChoice*>(control(1020));
        note("menu materials after", std::to_string(materials->GetCount()));
        auto* log = static_cast<wxTextCtrl*>(control(1021));
        note("menu last log line", utf8(log->GetLineText(log->GetNumberOfLines() - 2)));
        shootLastLine("reloaded");
        finish();
      });
    });
    // Between Exit and Convert: no control there.
    wxUIActionSimulator user;
    user.MouseMove(m_main->ClientToScreen(m_main->ConvertDialogToPixels(wxPoint(150, 224))));
    user.MouseClick(wxMOUSE_BTN_RIGHT);
  }

  // A picture of the main window as the screen shows it now.
  bool screenshot(const std::string& path) {
    const std::string command = "xwd -silent -name '" + utf8(m_main->GetTitle()) + "' -out '" + path + "'";
    return std::system(command.c_str()) == 0;
  }

  void finish() {
    if (!m_main) return;
    click(2);  // Exit
    m_main = nullptr;
  }

  wxDialog* m_main = nullptr;
  wxDialog* m_mainSeen = nullptr;
  std::vector<std::unique_ptr<wxTimer>> m_timers;
  wxDialog* m_chooser = nullptr;
  std::string m_nextAnswer;
  bool m_converting = false;
  bool m_inputDuringConversion = false;
  int m_conversionShots = 0;
  int m_firstConversionLine = 0;
};

Driver theDriver;

}  // namespace
