// The log pane on a multi-line rich wxTextCtrl.
#pragma once

#include <wx/textctrl.h>

#include "app/LogPane.h"

namespace Vennatrope {

class WxLogPane : public LogPane {
 public:
  explicit WxLogPane(wxTextCtrl* control) : m_control(control) {}

  int lineCount() const override;
  void appendText(const std::string& text, Rgb colour) override;
  void scrollLines(int lines) override;
  void repaint() override;
  void setDefaultFormat(const CharFormat& format) override;
  void setBackground(Rgb colour) override;
  void setReadOnly(bool readOnly) override;

  wxTextCtrl* control() const { return m_control; }
  // Index of the line at the top of the view, -1 when the view shows none.
  int firstVisibleLine() const;

 private:
  wxTextCtrl* m_control;
};

}  // namespace Vennatrope
