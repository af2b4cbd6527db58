// A wxDialog built from a dialog template; forwards its events to the dialog's handler.
#pragma once

#include <wx/dialog.h>

#include <map>
#include <memory>

#include "app/DialogHandler.h"
#include "app/DialogTemplate.h"
#include "ui/WxComboView.h"
#include "ui/WxLogPane.h"

namespace Vennatrope {

class WxDialogWindow : public wxDialog {
 public:
  WxDialogWindow(const DialogTemplate& dialog, DialogHandler& handler);
  ~WxDialogWindow() override;

  // The control with that id; null for ids without a control.
  wxWindow* control(int id) const;
  ComboModel* combo(int id);
  WxLogPane* pane(int id);

  // Shows the window modally unless it was ended already; returns the end id.
  int run();
  // Ends the modal run with `result`; before the run starts, makes run() return immediately.
  void finish(int result);
  // Shows the menu and waits; the chosen item's command reaches the handler like a click.
  void showPopupMenu(const MenuTemplate& menu, int screenX, int screenY);

 private:
  struct Combo {
    std::unique_ptr<ComboModel> model;
    std::unique_ptr<WxComboView> view;
  };

  wxWindow* createControl(const ControlTemplate& layout);
  void dispatchCommand(int id);
  void onButton(wxCommandEvent& event);
  void onChoice(wxCommandEvent& event);
  void onContextMenu(wxContextMenuEvent& event);
  void onCharHook(wxKeyEvent& event);

  DialogHandler& m_handler;
  std::map<int, wxWindow*> m_controls;
  std::map<int, Combo> m_combos;
  std::map<int, std::unique_ptr<WxLogPane>> m_panes;
  bool m_running = false;
  bool m_finished = false;
  int m_result = kIdCancel;
};

}  // namespace Vennatrope
