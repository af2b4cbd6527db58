// Toolkit-free description of a dialog window and of a pop-up menu.
#pragma once

#include <string>
#include <vector>

namespace Vennatrope {

enum class ControlKind {
  Edit,  // single-line text field
  PushButton,
  DefaultPushButton,  // the button the Enter key presses
  RadioButton,        // checks itself and unchecks its group when clicked
  ComboBox,           // drop-down list without an edit field
  StaticText,
  GroupBox,
  RichEdit,  // multi-line coloured text: the log pane
};

// Style flags of a control.
namespace ControlStyle {
constexpr unsigned kGroup = 0x1;  // starts a group (radio buttons: a new radio group)
constexpr unsigned kTabStop = 0x2;
constexpr unsigned kSorted = 0x4;  // combo box keeps its entries sorted
constexpr unsigned kReadOnly = 0x8;
constexpr unsigned kCentreVertical = 0x10;  // static text centred in its height
}  // namespace ControlStyle

constexpr int kNoControlId = -1;  // static texts and group boxes nobody addresses

struct ControlTemplate {
  int id = kNoControlId;
  ControlKind kind = ControlKind::StaticText;
  std::string text;
  int x = 0, y = 0, width = 0, height = 0;  // dialog units
  unsigned style = 0;
};

// Positions and sizes are in dialog units: a horizontal unit is a quarter of the dialog font's
// average character width, a vertical unit an eighth of its height.
struct DialogTemplate {
  std::string caption;
  int width = 0, height = 0;
  std::vector<ControlTemplate> controls;  // creation and tab order
};

struct MenuItem {
  int id = 0;
  std::string text;
};

// A pop-up menu; its commands reach the dialog like button clicks.
struct MenuTemplate {
  std::string title;
  std::vector<MenuItem> items;
};

}  // namespace Vennatrope
