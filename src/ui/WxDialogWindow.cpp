#include "ui/WxDialogWindow.h"

#include <wx/button.h>
#include <wx/menu.h>
#include <wx/radiobut.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <algorithm>

#include "ui/WxText.h"

namespace Vennatrope {

namespace {

// Pop-up menu items are numbered from here, above the toolkit's own ids.
constexpr int kFirstMenuItemId = wxID_HIGHEST + 1;

}  // namespace

WxDialogWindow::WxDialogWindow(const DialogTemplate& dialog, DialogHandler& handler) : m_handler(handler) {
  Create(nullptr, wxID_ANY, toWx(dialog.caption), wxDefaultPosition, wxDefaultSize,
         wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX);
  // Dialog units follow the dialog's font, as they do on the system the layout was drawn for.
  SetClientSize(ConvertDialogToPixels(wxSize(dialog.width, dialog.height)));

  // Group boxes first, so that the controls inside them lie above them.
  for (bool groupBoxes : {true, false})
    for (const ControlTemplate& layout : dialog.controls) {
      if ((layout.kind == ControlKind::GroupBox) != groupBoxes) continue;
      wxWindow* window = createControl(layout);
      if (layout.id != kNoControlId) m_controls[layout.id] = window;
    }

  Bind(wxEVT_BUTTON, &WxDialogWindow::onButton, this);
  Bind(wxEVT_RADIOBUTTON, &WxDialogWindow::onButton, this);
  Bind(wxEVT_CHOICE, &WxDialogWindow::onChoice, this);
  Bind(wxEVT_CONTEXT_MENU, &WxDialogWindow::onContextMenu, this);
  Bind(wxEVT_CHAR_HOOK, &WxDialogWindow::onCharHook, this);
  Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { dispatchCommand(kIdCancel); });
  CentreOnScreen();
}

WxDialogWindow::~WxDialogWindow() {
  // The views point at widgets that go with the window.
  for (auto& [id, combo] : m_combos) combo.model->setView(nullptr);
}

wxWindow* WxDialogWindow::createControl(const ControlTemplate& layout) {
  const wxPoint pos = ConvertDialogToPixels(wxPoint(layout.x, layout.y));
  const wxSize size = ConvertDialogToPixels(wxSize(layout.width, layout.height));
  const wxWindowID id = layout.id == kNoControlId ? wxID_ANY : layout.id;
  const wxString text = toWx(layout.text);
  switch (layout.kind) {
    case ControlKind::Edit:
      return new wxTextCtrl(this, id, text, pos, size,
                            (layout.style & ControlStyle::kReadOnly) ? wxTE_READONLY : 0);
    case ControlKind::PushButton:
    case ControlKind::DefaultPushButton: {
      auto* button = new wxButton(this, id, text, pos, size);
      if (layout.kind == ControlKind::DefaultPushButton) button->SetDefault();
      return button;
    }
    case ControlKind::RadioButton: {
      auto* radio = new wxRadioButton(this, id, text, pos, size,
                                      (layout.style & ControlStyle::kGroup) ? wxRB_GROUP : 0);
      // The toolkit's radio indicator is larger than the layout allows for: grow to the least
      // size the toolkit accepts, around the same centre line.
      const wxSize least = radio->GetBestSize();
      if (least.x > size.x || least.y > size.y) {
        const wxSize grown(std::max(size.x, least.x), std::max(size.y, least.y));
        radio->SetSize(pos.x, pos.y - (grown.y - size.y) / 2, grown.x, grown.y);
      }
      return radio;
    }
    case ControlKind::ComboBox: {
      // A drop-down list shows only its closed height; the template height is the open list's.
      auto* choice = new wxChoice(this, id, pos, wxSize(size.x, -1));
      Combo& combo = m_combos[layout.id];
      combo.model = std::make_unique<ComboModel>((layout.style & ControlStyle::kSorted) != 0);
      combo.view = std::make_unique<WxComboView>(choice);
      combo.model->setView(combo.view.get());
      return choice;
    }
    case ControlKind::StaticText: {
      auto* label = new wxStaticText(this, id, text, pos, size, wxST_NO_AUTORESIZE | wxALIGN_LEFT);
      if (layout.style & ControlStyle::kCentreVertical) {
        const int height = label->GetBestSize().y;
        if (height < size.y) label->SetSize(pos.x, pos.y + (size.y - height) / 2, size.x, height);
      }
      return label;
    }
    case ControlKind::GroupBox:
      return new wxStaticBox(this, id, text, pos, size);
    case ControlKind::RichEdit: {
      auto* edit = new wxTextCtrl(this, id, wxString(), pos, size,
                                  wxTE_MULTILINE | wxTE_RICH2 | wxHSCROLL | wxVSCROLL | wxTE_DONTWRAP);
      m_panes[layout.id] = std::make_unique<WxLogPane>(edit);
      return edit;
    }
  }
  return nullptr;
}

wxWindow* WxDialogWindow::control(int id) const {
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? nullptr : it->second;
}

ComboModel* WxDialogWindow::combo(int id) {
  const auto it = m_combos.find(id);
  return it == m_combos.end() ? nullptr : it->second.model.get();
}

WxLogPane* WxDialogWindow::pane(int id) {
  const auto it = m_panes.find(id);
  return it == m_panes.end() ? nullptr : it->second.get();
}

int WxDialogWindow::run() {
  if (m_finished) return m_result;
  m_running = true;
  const int result = ShowModal();
  m_running = false;
  return result;
}

void WxDialogWindow::finish(int result) {
  if (m_finished) return;
  m_finished = true;
  m_result = result;
  if (m_running) EndModal(result);
}

void WxDialogWindow::dispatchCommand(int id) {
  if (!m_handler.onCommand(id) && (id == kIdOk || id == kIdCancel)) finish(id);
}

void WxDialogWindow::onButton(wxCommandEvent& event) {
  dispatchCommand(event.GetId());
}

void WxDialogWindow::onChoice(wxCommandEvent& event) {
  // The user picked an entry: the model follows the widget.
  if (ComboModel* model = combo(event.GetId())) model->setCurSel(event.GetSelection());
}

void WxDialogWindow::onContextMenu(wxContextMenuEvent& event) {
  // A keyboard request carries no point; the mouse position stands in.
  wxPoint at = event.GetPosition();
  if (at == wxDefaultPosition) at = wxGetMousePosition();
  m_handler.onContextMenu(at.x, at.y);
}

void WxDialogWindow::onCharHook(wxKeyEvent& event) {
  if (event.GetKeyCode() == WXK_ESCAPE)
    dispatchCommand(kIdCancel);
  else
    event.Skip();
}

void WxDialogWindow::showPopupMenu(const MenuTemplate& menu, int screenX, int screenY) {
  // The toolkit refuses item ids from 0x7FFF up, where the commands' own numbers lie: the items
  // carry ids of the toolkit's free range and the chosen one is handed on by its command number.
  wxMenu popup;
  const int count = static_cast<int>(menu.items.size());
  for (int i = 0; i < count; ++i) popup.Append(kFirstMenuItemId + i, toWx(menu.items[i].text));
  const int chosen =
      GetPopupMenuSelectionFromUser(popup, ScreenToClient(wxPoint(screenX, screenY))) - kFirstMenuItemId;
  if (chosen >= 0 && chosen < count) dispatchCommand(menu.items[chosen].id);
}

}  // namespace Vennatrope
