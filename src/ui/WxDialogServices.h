// The dialog services on wxWidgets: real windows, the toolkit's choosers, POSIX folders.
#pragma once

#include "app/DialogServices.h"
#include "app/ExecutablePath.h"
#include "ui/WxFileChooser.h"

class wxWindow;

namespace Vennatrope {

class WxDialogWindow;

// Owns the file chooser and the folder enumerator for its whole life. Of the dialogs it holds only
// a non-owning pointer to the one currently being run.
class WxDialogServices : public DialogServices {
 public:
  // argc and argv are kept as given and passed to the toolkit start in runApplication, so they
  // must outlive that call.
  WxDialogServices(int argc, char** argv) : m_argc(argc), m_argv(argv) {}

  int runApplication(const std::function<bool()>& initInstance) override;
  int runModal(const DialogTemplate& dialog, DialogHandler& handler) override;
  void endDialog(int result) override;
  void setTitle(const std::string& title) override;
  void setIcon(int iconId) override;
  std::unique_ptr<InputBlock> blockInput() override;

  bool hasControl(int id) const override;
  std::string controlText(int id) const override;
  void setControlText(int id, const std::string& text) override;
  void enableControl(int id, bool enable) override;
  bool isControlEnabled(int id) const override;
  void checkRadioButton(int id, bool checked) override;
  bool isRadioButtonChecked(int id) const override;

  ComboModel* comboBox(int id) override;
  LogPane* logPane(int id) override;

  bool createToolTips() override;
  void addToolTip(int id, const std::string& text) override;
  void activateToolTips(bool active) override;

  void trackPopupMenu(const MenuTemplate& menu, int screenX, int screenY) override;

  FileChooser& fileChooser() override { return m_chooser; }
  const FolderEnumerator& folderEnumerator() const override { return m_enumerator; }
  // Reports the executable's own path.
  std::string moduleFileName() const override { return executablePath(); }

  // The window of the running modal dialog, null outside runModal.
  wxWindow* window() const;

 private:
  int m_argc;
  char** m_argv;
  // Set for the duration of each runModal and then restored to the enclosing dialog's window; null
  // when no dialog runs.
  WxDialogWindow* m_window = nullptr;
  WxFileChooser m_chooser;
  PosixFolderEnumerator m_enumerator;
};

}  // namespace Vennatrope
