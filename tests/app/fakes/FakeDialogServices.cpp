#include "FakeDialogServices.h"

namespace Vennatrope {

FakeDialogServices::FakeDialogServices() : enumerator_(&posixEnumerator_) {}

int FakeDialogServices::runApplication(const std::function<bool()>& initInstance) {
  initInstance();
  return 0;
}

bool FakeDialogServices::openWindow(const DialogTemplate& dialog, DialogHandler& handler) {
  controls_.clear();
  shownMenus_.clear();
  toolTipsCreated_ = toolTipsActive_ = false;
  ended_ = false;
  endResult_ = 0;
  handler_ = &handler;
  title_ = dialog.caption;
  for (const ControlTemplate& layout : dialog.controls) {
    auto control = std::make_unique<Control>();
    control->layout = layout;
    if (layout.kind == ControlKind::ComboBox)
      control->combo = std::make_unique<ComboModel>((layout.style & ControlStyle::kSorted) != 0);
    else if (layout.kind == ControlKind::RichEdit)
      control->pane = std::make_unique<FakeLogPane>();
    else
      control->text = layout.text;
    controls_.push_back(std::move(control));
  }
  return handler.onInitDialog();
}

int FakeDialogServices::runModal(const DialogTemplate& dialog, DialogHandler& handler) {
  openWindow(dialog, handler);
  while (!ended_ && !actions_.empty()) {
    std::function<void()> action = std::move(actions_.front());
    actions_.pop_front();
    action();
  }
  if (!ended_) endDialog(kIdCancel);
  handler_ = nullptr;
  return endResult_;
}

void FakeDialogServices::endDialog(int result) {
  if (ended_) return;
  ended_ = true;
  endResult_ = result;
}

const FakeDialogServices::Control* FakeDialogServices::find(int id) const {
  if (id == kNoControlId) return nullptr;
  for (const auto& control : controls_)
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
  toolTipsCreated_ = !controls_.empty();
  return toolTipsCreated_;
}

void FakeDialogServices::addToolTip(int id, const std::string& text) {
  Control* control = mutableControl(id);
  if (toolTipsCreated_ && control) control->toolTip = text;
}

void FakeDialogServices::trackPopupMenu(const MenuTemplate& menu, int screenX, int screenY) {
  shownMenus_.push_back({menu, screenX, screenY});
  if (menuChoices_.empty()) return;
  const int choice = menuChoices_.front();
  menuChoices_.pop_front();
  for (const MenuItem& item : menu.items)
    if (item.id == choice) return dispatchCommand(choice);
}

void FakeDialogServices::click(int id) {
  Control* control = mutableControl(id);
  if (!control || !control->enabled) return;
  if (control->layout.kind == ControlKind::RadioButton) {
    // Uncheck the other radio buttons of its group: the controls between two group starts.
    size_t first = 0;
    while (controls_[first].get() != control) ++first;
    while (first > 0 && !(controls_[first]->layout.style & ControlStyle::kGroup)) --first;
    for (size_t i = first; i < controls_.size(); ++i) {
      Control& peer = *controls_[i];
      if (i > first && (peer.layout.style & ControlStyle::kGroup)) break;
      if (peer.layout.kind == ControlKind::RadioButton) peer.checked = &peer == control;
    }
  }
  dispatchCommand(id);
}

void FakeDialogServices::dispatchCommand(int id) {
  if (!handler_) return;
  if (!handler_->onCommand(id) && (id == kIdOk || id == kIdCancel)) endDialog(id);
}

void FakeDialogServices::typeText(int id, const std::string& text) {
  Control* control = mutableControl(id);
  if (control && control->enabled && control->layout.kind == ControlKind::Edit) control->text = text;
}

void FakeDialogServices::chooseComboEntry(int id, int index) {
  Control* control = mutableControl(id);
  if (control && control->enabled && control->combo) control->combo->setCurSel(index);
}

void FakeDialogServices::requestContextMenu(int screenX, int screenY) {
  if (handler_) handler_->onContextMenu(screenX, screenY);
}

void FakeDialogServices::setFolderEnumerator(const FolderEnumerator* enumerator) {
  enumerator_ = enumerator ? enumerator : &posixEnumerator_;
}

}  // namespace Vennatrope
