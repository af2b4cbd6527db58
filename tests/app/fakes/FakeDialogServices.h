// In-memory window system for tests: controls are records, user actions are method calls.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "FakeFileChooser.h"
#include "FakeLogPane.h"
#include "app/DialogServices.h"

namespace Vennatrope {

class FakeDialogServices : public DialogServices {
 public:
  struct Control {
    ControlTemplate layout;
    std::string text;
    bool enabled = true;
    bool checked = false;
    std::string toolTip;
    std::unique_ptr<ComboModel> combo;
    std::unique_ptr<FakeLogPane> pane;
  };

  struct ShownMenu {
    MenuTemplate menu;
    int screenX = 0, screenY = 0;
  };

  FakeDialogServices();

  int runApplication(const std::function<bool()>& initInstance) override;
  // Opens the window, then plays the queued user actions until one ends the dialog; when they
  // run out the user closes it (kIdCancel). The last window's controls stay for inspection.
  int runModal(const DialogTemplate& dialog, DialogHandler& handler) override;
  void endDialog(int result) override;
  void setTitle(const std::string& title) override { m_title = title; }
  void setIcon(int iconId) override { m_iconId = iconId; }
  std::unique_ptr<InputBlock> blockInput() override;

  bool hasControl(int id) const override { return find(id) != nullptr; }
  std::string controlText(int id) const override;
  void setControlText(int id, const std::string& text) override;
  void enableControl(int id, bool enable) override;
  bool isControlEnabled(int id) const override;
  void checkRadioButton(int id, bool checked) override;
  bool isRadioButtonChecked(int id) const override;

  ComboModel* comboBox(int id) override;
  LogPane* logPane(int id) override { return fakeLogPane(id); }

  bool createToolTips() override;
  void addToolTip(int id, const std::string& text) override;
  void activateToolTips(bool active) override { m_toolTipsActive = active; }

  void trackPopupMenu(const MenuTemplate& menu, int screenX, int screenY) override;

  FileChooser& fileChooser() override { return m_chooser; }
  const FolderEnumerator& folderEnumerator() const override { return *m_enumerator; }
  std::string moduleFileName() const override { return m_moduleFileName; }

  // --- test side ---
  // Builds the controls and calls onInitDialog, as runModal does before its loop.
  bool openWindow(const DialogTemplate& dialog, DialogHandler& handler);
  // A user action for runModal to play.
  void queueAction(std::function<void()> action) { m_actions.push_back(std::move(action)); }

  // The user clicks a button or radio button (a radio checks itself and unchecks its group).
  // Disabled or missing controls ignore it. Every user action is dropped while input is blocked.
  void click(int id);
  // The close box or the Escape key.
  void closeWindow();
  void typeText(int id, const std::string& text);
  void chooseComboEntry(int id, int index);
  void requestContextMenu(int screenX, int screenY);
  // The next pop-up menu is answered with this command; without one it is dismissed.
  void chooseMenuItemNext(int commandId) { m_menuChoices.push_back(commandId); }

  FakeFileChooser& fakeChooser() { return m_chooser; }
  FakeLogPane* fakeLogPane(int id);
  void setFolderEnumerator(const FolderEnumerator* enumerator);
  void setModuleFileName(const std::string& path) { m_moduleFileName = path; }

  const Control* find(int id) const;
  const std::string& title() const { return m_title; }
  int iconId() const { return m_iconId; }
  bool toolTipsCreated() const { return m_toolTipsCreated; }
  bool toolTipsActive() const { return m_toolTipsActive; }
  const std::vector<ShownMenu>& shownMenus() const { return m_shownMenus; }
  bool ended() const { return m_ended; }
  bool inputBlocked() const { return m_inputBlocks > 0; }
  int endResult() const { return m_endResult; }

 private:
  Control* mutableControl(int id);
  void dispatchCommand(int id);

  std::vector<std::unique_ptr<Control>> m_controls;
  DialogHandler* m_handler = nullptr;
  std::deque<std::function<void()>> m_actions;
  std::deque<int> m_menuChoices;
  std::vector<ShownMenu> m_shownMenus;
  std::string m_title;
  int m_iconId = 0;
  bool m_toolTipsCreated = false;
  bool m_toolTipsActive = false;
  bool m_ended = false;
  int m_endResult = 0;
  int m_inputBlocks = 0;
  FakeFileChooser m_chooser;
  PosixFolderEnumerator m_posixEnumerator;
  const FolderEnumerator* m_enumerator;
  std::string m_moduleFileName = "/opt/tessovarin/tessovarin";
};

}  // namespace Vennatrope
