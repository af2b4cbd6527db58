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
  void setTitle(const std::string& title) override { title_ = title; }
  void setIcon(int iconId) override { iconId_ = iconId; }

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
  void activateToolTips(bool active) override { toolTipsActive_ = active; }

  void trackPopupMenu(const MenuTemplate& menu, int screenX, int screenY) override;

  FileChooser& fileChooser() override { return chooser_; }
  const FolderEnumerator& folderEnumerator() const override { return *enumerator_; }
  std::string moduleFileName() const override { return moduleFileName_; }

  // --- test side ---
  // Builds the controls and calls onInitDialog, as runModal does before its loop.
  bool openWindow(const DialogTemplate& dialog, DialogHandler& handler);
  // A user action for runModal to play.
  void queueAction(std::function<void()> action) { actions_.push_back(std::move(action)); }

  // The user clicks a button or radio button (a radio checks itself and unchecks its group).
  // Disabled or missing controls ignore it.
  void click(int id);
  void typeText(int id, const std::string& text);
  void chooseComboEntry(int id, int index);
  void requestContextMenu(int screenX, int screenY);
  // The next pop-up menu is answered with this command; without one it is dismissed.
  void chooseMenuItemNext(int commandId) { menuChoices_.push_back(commandId); }

  FakeFileChooser& fakeChooser() { return chooser_; }
  FakeLogPane* fakeLogPane(int id);
  void setFolderEnumerator(const FolderEnumerator* enumerator);
  void setModuleFileName(const std::string& path) { moduleFileName_ = path; }

  const Control* find(int id) const;
  const std::string& title() const { return title_; }
  int iconId() const { return iconId_; }
  bool toolTipsCreated() const { return toolTipsCreated_; }
  bool toolTipsActive() const { return toolTipsActive_; }
  const std::vector<ShownMenu>& shownMenus() const { return shownMenus_; }
  bool ended() const { return ended_; }
  int endResult() const { return endResult_; }

 private:
  Control* mutableControl(int id);
  void dispatchCommand(int id);

  std::vector<std::unique_ptr<Control>> controls_;
  DialogHandler* handler_ = nullptr;
  std::deque<std::function<void()>> actions_;
  std::deque<int> menuChoices_;
  std::vector<ShownMenu> shownMenus_;
  std::string title_;
  int iconId_ = 0;
  bool toolTipsCreated_ = false;
  bool toolTipsActive_ = false;
  bool ended_ = false;
  int endResult_ = 0;
  FakeFileChooser chooser_;
  PosixFolderEnumerator posixEnumerator_;
  const FolderEnumerator* enumerator_;
  std::string moduleFileName_ = "/opt/tessovarin/tessovarin";
};

}  // namespace Vennatrope
