/*
 * Implements the dialog services on top of whichever WxDialogWindow runModal is running. Every
 * control query or change goes to that window. With no dialog running, queries answer empty, false
 * or null and changes do nothing. Nested runModal calls stack, and each restores the outer window
 * when it returns. Tooltips are switched on and off for the whole toolkit, not per window.
 */
#include "ui/WxDialogServices.h"

#include <wx/choice.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/tooltip.h>

#include <memory>

#include "ui/AppIcon.h"
#include "ui/WxApplication.h"
#include "ui/WxDialogWindow.h"
#include "ui/WxInputBlock.h"
#include "ui/WxText.h"

namespace Vennatrope {

// The toolkit lives only for the scope of this call. The result of initInstance is ignored: 1
// means only that the toolkit failed to start.
int WxDialogServices::runApplication(const std::function<bool()>& initInstance) {
  WxApplication application(m_argc, m_argv);
  if (!application.ok()) return 1;
  initInstance();
  return 0;
}

// onInitDialog runs once the window exists and is current but before it is shown. An endDialog
// issued there makes run() return at once.
int WxDialogServices::runModal(const DialogTemplate& dialog, DialogHandler& handler) {
  // A window is destroyed when its modal run ends, like a dialog on the stack.
  auto window = std::make_unique<WxDialogWindow>(dialog, handler);
  WxDialogWindow* outer = m_window;
  m_window = window.get();
  handler.onInitDialog();
  const int result = window->run();
  // Restoring the outer pointer lets later calls reach the enclosing dialog again; the inner
  // window is destroyed on return.
  m_window = outer;
  return result;
}

wxWindow* WxDialogServices::window() const {
  return m_window;
}

void WxDialogServices::endDialog(int result) {
  if (m_window) m_window->finish(result);
}

void WxDialogServices::setTitle(const std::string& title) {
  if (m_window) m_window->SetTitle(toWx(title));
}

void WxDialogServices::setIcon(int iconId) {
  if (m_window && iconId == kAppIconId) m_window->SetIcons(appIcons());
}

std::unique_ptr<InputBlock> WxDialogServices::blockInput() {
  return std::make_unique<WxInputBlock>();
}

bool WxDialogServices::hasControl(int id) const {
  return m_window && m_window->control(id);
}

std::string WxDialogServices::controlText(int id) const {
  if (!m_window) return std::string();
  // Combos are checked first because their wxChoice is also registered as a plain control, and the
  // model holds the shown text.
  if (const ComboModel* combo = m_window->combo(id)) return combo->shownText();
  wxWindow* control = m_window->control(id);
  if (!control) return std::string();
  // Edit fields report their content; buttons, labels and other controls report their label.
  if (auto* edit = dynamic_cast<wxTextCtrl*>(control)) return fromWx(edit->GetValue());
  return fromWx(control->GetLabel());
}

void WxDialogServices::setControlText(int id, const std::string& text) {
  // Combo boxes and log panes are changed through comboBox and logPane, never here.
  if (!m_window || m_window->combo(id) || m_window->pane(id)) return;
  wxWindow* control = m_window->control(id);
  if (!control) return;
  // ChangeValue, unlike SetValue, sends no text-change event.
  if (auto* edit = dynamic_cast<wxTextCtrl*>(control))
    edit->ChangeValue(toWx(text));
  else
    control->SetLabel(toWx(text));
}

void WxDialogServices::enableControl(int id, bool enable) {
  if (wxWindow* control = m_window ? m_window->control(id) : nullptr) control->Enable(enable);
}

bool WxDialogServices::isControlEnabled(int id) const {
  wxWindow* control = m_window ? m_window->control(id) : nullptr;
  return control && control->IsEnabled();
}

void WxDialogServices::checkRadioButton(int id, bool checked) {
  if (auto* radio = dynamic_cast<wxRadioButton*>(m_window ? m_window->control(id) : nullptr))
    radio->SetValue(checked);
}

bool WxDialogServices::isRadioButtonChecked(int id) const {
  auto* radio = dynamic_cast<wxRadioButton*>(m_window ? m_window->control(id) : nullptr);
  return radio && radio->GetValue();
}

ComboModel* WxDialogServices::comboBox(int id) {
  return m_window ? m_window->combo(id) : nullptr;
}

LogPane* WxDialogServices::logPane(int id) {
  return m_window ? m_window->pane(id) : nullptr;
}

// Tooltips start out disabled for the whole toolkit; activateToolTips turns them on.
bool WxDialogServices::createToolTips() {
  if (!m_window) return false;
  wxToolTip::Enable(false);
  return true;
}

void WxDialogServices::addToolTip(int id, const std::string& text) {
  if (wxWindow* control = m_window ? m_window->control(id) : nullptr) control->SetToolTip(toWx(text));
}

// Affects every tooltip in the process, whether or not a dialog is running.
void WxDialogServices::activateToolTips(bool active) {
  wxToolTip::Enable(active);
}

void WxDialogServices::trackPopupMenu(const MenuTemplate& menu, int screenX, int screenY) {
  if (m_window) m_window->showPopupMenu(menu, screenX, screenY);
}

}  // namespace Vennatrope
