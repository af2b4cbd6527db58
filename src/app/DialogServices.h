// What the dialog logic needs of a window system. One implementation shows real windows, an
// in-memory one serves the tests.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "app/ComboModel.h"
#include "app/DialogHandler.h"
#include "app/DialogTemplate.h"
#include "app/FileChooser.h"
#include "app/FolderEnumerator.h"
#include "app/LogPane.h"

namespace Vennatrope {

constexpr int kAppIconId = 128;

// While it lives, the window takes no input: clicks, keys and the close box given meanwhile are
// dropped, not delivered once it is gone. The window still paints.
class InputBlock {
 public:
  virtual ~InputBlock() = default;
};

class DialogServices {
 public:
  virtual ~DialogServices() = default;

  // Starts the window system, runs `initInstance` once and shuts the window system down.
  // Returns 0, or non-zero when the window system could not start (then nothing ran).
  virtual int runApplication(const std::function<bool()>& initInstance) = 0;

  // Builds the window, calls the handler's onInitDialog, shows it and runs until it ends;
  // returns the id it ended with. Controls exist only while it runs.
  virtual int runModal(const DialogTemplate& dialog, DialogHandler& handler) = 0;
  virtual void endDialog(int result) = 0;
  virtual void setTitle(const std::string& title) = 0;
  // Gives the window the picture of an icon resource as its big and small icon.
  virtual void setIcon(int iconId) = 0;
  // Keeps the window from taking input until the holder goes.
  virtual std::unique_ptr<InputBlock> blockInput() = 0;

  // Controls by id; operations on an id without a control do nothing.
  virtual bool hasControl(int id) const = 0;
  // An edit's text, a button's label, a combo box's shown text.
  virtual std::string controlText(int id) const = 0;
  virtual void setControlText(int id, const std::string& text) = 0;
  virtual void enableControl(int id, bool enable) = 0;
  virtual bool isControlEnabled(int id) const = 0;
  // Sets one radio button only; the group follows on a click. (GTK groups always keep one
  // button checked: there checking unchecks the rest and unchecking alone has no effect.)
  virtual void checkRadioButton(int id, bool checked) = 0;
  virtual bool isRadioButtonChecked(int id) const = 0;
  // First checked id of [firstId, lastId], 0 when none is checked.
  int getCheckedRadioButton(int firstId, int lastId) const;

  // The combo box or log pane with that id, null when there is none.
  virtual ComboModel* comboBox(int id) = 0;
  virtual LogPane* logPane(int id) = 0;

  // Tooltips: created once per window, a tool per control (ids without a control get none).
  virtual bool createToolTips() = 0;
  virtual void addToolTip(int id, const std::string& text) = 0;
  virtual void activateToolTips(bool active) = 0;

  // Shows a pop-up menu at a screen point and waits; a chosen item reaches the handler's onCommand.
  virtual void trackPopupMenu(const MenuTemplate& menu, int screenX, int screenY) = 0;

  virtual FileChooser& fileChooser() = 0;
  virtual const FolderEnumerator& folderEnumerator() const = 0;
  // Full path of the running program.
  virtual std::string moduleFileName() const = 0;
};

}  // namespace Vennatrope
