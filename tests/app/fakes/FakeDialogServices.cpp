/*
 * Implements DialogServices in memory. openWindow builds one Control record per template control
 * and calls onInitDialog, and runModal then plays queued actions until the dialog ends. The
 * user-action methods honour the enabled flag and input blocking, which is counted by the guards
 * blockInput returns. They route commands through dispatchCommand, which ends the dialog for OK or
 * Cancel when the handler does not take them.
 */
#include "FakeDialogServices.h"

namespace Vennatrope {

// The owned POSIX enumerator is the default, and setFolderEnumerator falls back to it when given
// null.
FakeDialogServices::FakeDialogServices() : m_enumerator(&m_posixEnumerator) {}

int FakeDialogServices::runApplication(const std::function<bool()>& initInstance) {
  initInstance();
  return 0;
}

// Everything from the previous window is reset, so each window starts with fresh controls, menus,
// tool tips and end state. A combo gets a model sorted per its style, a rich edit gets a fake
// pane, and other controls take their template text.
bool FakeDialogServices::openWindow(const DialogTemplate& dialog, DialogHandler& handler) {
  m_controls.clear();
  m_shownMenus.clear();
  m_toolTipsCreated = m_toolTipsActive = false;
  m_ended = false;
  m_endResult = 0;
  m_handler = &handler;
  m_title = dialog.caption;
  for (const ControlTemplate& layout : dialog.controls) {
    auto control = std::make_unique<Control>();
    control->layout = layout;
    if (layout.kind == ControlKind::ComboBox)
      control->combo = std::make_unique<ComboModel>((layout.style & ControlStyle::kSorted) != 0);
    else if (layout.kind == ControlKind::RichEdit)
      control->pane = std::make_unique<FakeLogPane>();
    else
      control->text = layout.text;
    m_controls.push_back(std::move(control));
  }
  return handler.onInitDialog();
}

int FakeDialogServices::runModal(const DialogTemplate& dialog, DialogHandler& handler) {
  openWindow(dialog, handler);
  // Each action is moved out and popped before it runs, so it may queue more actions. Actions left
  // over once the dialog ends stay queued.
  while (!m_ended && !m_actions.empty()) {
    std::function<void()> action = std::move(m_actions.front());
    m_actions.pop_front();
    action();
  }
  if (!m_ended) endDialog(kIdCancel);
  // Clearing the handler makes later clicks and menu choices dispatch nothing.
  m_handler = nullptr;
  return m_endResult;
}

void FakeDialogServices::endDialog(int result) {
  // The first result wins; later calls are ignored.
  if (m_ended) return;
  m_ended = true;
  m_endResult = result;
}

std::unique_ptr<InputBlock> FakeDialogServices::blockInput() {
  // Guards nest: input stays blocked while any guard lives. Each guard refers to m_inputBlocks, so
  // it must not outlive this object.
  class Block : public InputBlock {
   public:
    explicit Block(int& count) : m_count(count) { ++m_count; }
    ~Block() override { --m_count; }

   private:
    int& m_count;
  };
  return std::make_unique<Block>(m_inputBlocks);
}

const FakeDialogServices::Control* FakeDialogServices::find(int id) const {
  // kNoControlId never matches; with duplicate ids, the first control found is used.
  if (id == kNoControlId) return nullptr;
  for (const auto& control : m_controls)
    if (control->layout.id == id) return control.get();
  return nullptr;
}

FakeDialogServices::Control* FakeDialogServices::mutableControl(int id) {
  return const_cast<Control*>(static_cast<const FakeDialogServices*>(this)->find(id));
}

std::string FakeDialogServices::controlText(int id) const {
  const Control* control = find(id);
  if (!control) return std::string();
  if (control->combo) return control->combo->shownText();
  if (control->pane) return control->pane->text();
  return control->text;
}

void FakeDialogServices::setControlText(int id, const std::string& text) {
  Control* control = mutableControl(id);
  if (control && !control->combo && !control->pane) control->text = text;
}

void FakeDialogServices::enableControl(int id, bool enable) {
  if (Control* control = mutableControl(id)) control->enabled = enable;
}

bool FakeDialogServices::isControlEnabled(int id) const {
  const Control* control = find(id);
  return control && control->enabled;
}

void FakeDialogServices::checkRadioButton(int id, bool checked) {
  Control* control = mutableControl(id);
  if (control && control->layout.kind == ControlKind::RadioButton) control->checked = checked;
}

bool FakeDialogServices::isRadioButtonChecked(int id) const {
  const Control* control = find(id);
  return control && control->layout.kind == ControlKind::RadioButton && control->checked;
}

ComboModel* FakeDialogServices::comboBox(int id) {
  Control* control = mutableControl(id);
  return control ? control->combo.get() : nullptr;
}

FakeLogPane* FakeDialogServices::fakeLogPane(int id) {
  Control* control = mutableControl(id);
  return control ? control->pane.get() : nullptr;
}

bool FakeDialogServices::createToolTips() {
  // Tool tips can be created only once a window has controls, and addToolTip does nothing until
  // then.
  m_toolTipsCreated = !m_controls.empty();
  return m_toolTipsCreated;
}

void FakeDialogServices::addToolTip(int id, const std::string& text) {
  Control* control = mutableControl(id);
  if (m_toolTipsCreated && control) control->toolTip = text;
}

void FakeDialogServices::trackPopupMenu(const MenuTemplate& menu, int screenX, int screenY) {
  m_shownMenus.push_back({menu, screenX, screenY});
  // Every shown menu is recorded, even a dismissed one. A scripted choice is used up either way
  // but is dispatched only if an item has that id.
  if (m_menuChoices.empty()) return;
  const int choice = m_menuChoices.front();
  m_menuChoices.pop_front();
  for (const MenuItem& item : menu.items)
    if (item.id == choice) return dispatchCommand(choice);
}

void FakeDialogServices::click(int id) {
  Control* control = mutableControl(id);
  if (!control || !control->enabled || inputBlocked()) return;
  if (control->layout.kind == ControlKind::RadioButton) {
    // Uncheck the other radio buttons of its group: the controls between two group starts.
    size_t first = 0;
    while (m_controls[first].get() != control) ++first;
    while (first > 0 && !(m_controls[first]->layout.style & ControlStyle::kGroup)) --first;
    // Example with radios A (group start), B and C (group start): clicking B walks back to A,
    // unchecks A, checks B and stops at C.
    for (size_t i = first; i < m_controls.size(); ++i) {
      Control& peer = *m_controls[i];
      if (i > first && (peer.layout.style & ControlStyle::kGroup)) break;
      if (peer.layout.kind == ControlKind::RadioButton) peer.checked = &peer == control;
    }
  }
  dispatchCommand(id);
}

void FakeDialogServices::dispatchCommand(int id) {
  if (!m_handler) return;
  // When onCommand returns true the handler has dealt with the command, and the dialog stays open
  // even for OK or Cancel.
  if (!m_handler->onCommand(id) && (id == kIdOk || id == kIdCancel)) endDialog(id);
}

void FakeDialogServices::closeWindow() {
  if (!inputBlocked()) dispatchCommand(kIdCancel);
}

void FakeDialogServices::typeText(int id, const std::string& text) {
  Control* control = mutableControl(id);
  if (control && control->enabled && !inputBlocked() && control->layout.kind == ControlKind::Edit)
    control->text = text;
}

void FakeDialogServices::chooseComboEntry(int id, int index) {
  Control* control = mutableControl(id);
  if (control && control->enabled && control->combo && !inputBlocked()) control->combo->setCurSel(index);
}

void FakeDialogServices::requestContextMenu(int screenX, int screenY) {
  if (m_handler && !inputBlocked()) m_handler->onContextMenu(screenX, screenY);
}

void FakeDialogServices::setFolderEnumerator(const FolderEnumerator* enumerator) {
  m_enumerator = enumerator ? enumerator : &m_posixEnumerator;
}

}  // namespace Vennatrope
