// What a dialog's logic answers to: the events of its window.
#pragma once

namespace Vennatrope {

// Command ids that end a modal dialog when the handler does not take them.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  // The controls exist, the window is not shown yet. True lets the toolkit place the focus.
  virtual bool onInitDialog() = 0;
  // A button or radio button clicked, or a menu command chosen. False when not handled: then
  // kIdOk and kIdCancel end the dialog with their id (the Escape key and the close box give kIdCancel).
  virtual bool onCommand(int id) = 0;
  // The user asked for a context menu at a screen point.
  virtual void onContextMenu(int screenX, int screenY) = 0;
};

}  // namespace Vennatrope
