// The rich-text log pane of a dialog, as the dialog logic drives it.
#pragma once

#include <string>

#include "app/Rgb.h"

namespace Vennatrope {

// Character format without colour: effects, height and face.
struct CharFormat {
  std::string face;
  int heightTwips = 0;  // a twip is a twentieth of a point
  bool bold = false;
  bool italic = false;
  bool underline = false;
  bool strikeOut = false;
  bool protect = false;
};

class LogPane {
 public:
  virtual ~LogPane() = default;

  // Number of lines; an empty pane has one.
  virtual int lineCount() const = 0;
  // Puts the insertion point at the end, gives that empty selection the colour and replaces it
  // by `text` (UTF-8, "\r\n" or "\n" line ends) without an undo record.
  virtual void appendText(const std::string& text, Rgb colour) = 0;
  // Scrolls the view down (up when negative) by whole lines.
  virtual void scrollLines(int lines) = 0;
  // Draws the pane on the screen immediately, handling no input: a conversion logs its lines while the
  // event loop waits for it.
  virtual void repaint() = 0;

  virtual void setDefaultFormat(const CharFormat& format) = 0;
  virtual void setBackground(Rgb colour) = 0;
  virtual void setReadOnly(bool readOnly) = 0;
};

}  // namespace Vennatrope
