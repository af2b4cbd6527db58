#include "ui/WxDialogServices.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <memory>

#include "ui/AppIcon.h"
#include "ui/WxApplication.h"
#include "ui/WxDialogWindow.h"
#include "ui/WxText.h"

namespace Vennatrope {

int WxDialogServices::runApplication(const std::function<bool()>& initInstance) {
  WxApplication application(argc_, argv_);
  if (!application.ok()) return 1;
  initInstance();
  return 0;
}

int WxDialogServices::runModal(const DialogTemplate& dialog, DialogHandler& handler) {
  // A window is destroyed when its modal run ends, like a dialog on the stack.
  auto window = std::make_unique<WxDialogWindow>(dialog, handler);
  WxDialogWindow* outer = window_;
  window_ = window.get();
  handler.onInitDialog();
  const int result = window->run();
  window_ = outer;
  return result;
}

wxWindow* WxDialogServices::window() const {
  return window_;
}

void WxDialogServices::endDialog(int result) {
  if (window_) window_->finish(result);
}

void WxDialogServices::setTitle(const std::string& title) {
  if (window_) window_->SetTitle(toWx(title));
}

void WxDialogServices::setIcon(int iconId) {
  if (window_ && iconId == kAppIconId) window_->SetIcons(appIcons());
}

bool WxDialogServices::hasControl(int id) const {
  return window_ && window_->control(id);
}

std::string WxDialogServices::controlText(int id) const {
  if (!window_) return std::string();
  if (const ComboModel* combo = window_->combo(id)) return combo->shownText();
  wxWindow* control = window_->control(id);
  if (!control) return std::string();
  if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) return fromWx(edit->GetValue());
  return fromWx(control->GetLabel());
}

void WxDialogServices::setControlText(int id, const std::string& text) {
  if (!window_ || window_->combo(id) || window_->pane(id)) return;
  wxWindow* control = window_->control(id);
  if (!control) return;
  if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
    edit->ChangeValue(toWx(text));
  else
    control->SetLabel(toWx(text));
}

void WxDialogServices::enableControl(int id, bool enable) {
  if (wxWindow* control = window_ ? window_->control(id) : nullptr) control->Enable(enable);
}

bool WxDialogServices::isControlEnabled(int id) const {
  wxWindow* control = window_ ? window_->control(id) : nullptr;
  return control && control->IsEnabled();
}

void WxDialogServices::checkRadioButton(int id, bool checked) {
  if (auto* radio = dynamic_cast<wxRadioButton*>(window_ ? window_->control(id) : nullptr))
    radio->SetValue(checked);
}

bool WxDialogServices::isRadioButtonChecked(int id) const {
  auto* radio = dynamic_cast<wxRadioButton*>(window_ ? window_->control(id) : nullptr);
  return radio && radio->GetValue();
}

ComboModel* WxDialogServices::comboBox(int id) {
  return window_ ? window_->combo(id) : nullptr;
}

LogPane* WxDialogServices::logPane(int id) {
  return window_ ? window_->pane(id) : nullptr;
}

bool WxDialogServices::createToolTips() {
  if (!window_) return false;
  wxToolTip::Enable(false);
  return true;
}

void WxDialogServices::addToolTip(int id, const std::string& text) {
  if (wxWindow* control = window_ ? window_->control(id) : nullptr) control->SetToolTip(toWx(text));
}

void WxDialogServices::activateToolTips(bool active) {
  wxToolTip::Enable(active);
}

void WxDialogServices::trackPopupMenu(const MenuTemplate& menu, int screenX, int screenY) {
  if (window_) window_->showPopupMenu(menu, screenX, screenY);
}

}  // namespace Vennatrope
