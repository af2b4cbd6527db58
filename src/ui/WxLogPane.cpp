#include "ui/WxLogPane.h"

#include <wx/fontenum.h>

#include "ui/WxText.h"

namespace Vennatrope {

int WxLogPane::lineCount() const {
  return control_->GetNumberOfLines();
}

void WxLogPane::appendText(const std::string& text, Rgb colour) {
  // The text view ends lines with a bare line feed.
  wxString shown = toWx(text);
  shown.Replace("\r\n", "\n");
  control_->SetInsertionPointEnd();
  // Merged into the default style, so the pane's font stays.
  control_->SetDefaultStyle(wxTextAttr(toWx(colour)));
  control_->WriteText(shown);
}

void WxLogPane::scrollLines(int lines) {
  if (lines != 0) control_->ScrollLines(lines);
}

void WxLogPane::setDefaultFormat(const CharFormat& format) {
  // Twips are twentieths of a point; faces that are not installed (a bitmap face of another
  // system, say) give way to the toolkit's sans-serif face.
  wxFontInfo info(format.heightTwips / 20.0);
  info.Family(wxFONTFAMILY_SWISS)
      .Bold(format.bold)
      .Italic(format.italic)
      .Underlined(format.underline)
      .Strikethrough(format.strikeOut);
  if (!format.face.empty() && wxFontEnumerator::IsValidFacename(toWx(format.face)))
    info.FaceName(toWx(format.face));
  const wxFont font(info);
  control_->SetFont(font);
  wxTextAttr style = control_->GetDefaultStyle();
  style.SetFont(font);
  control_->SetDefaultStyle(style);
}

void WxLogPane::setBackground(Rgb colour) {
  control_->SetBackgroundColour(toWx(colour));
}

void WxLogPane::setReadOnly(bool readOnly) {
  control_->SetEditable(!readOnly);
}

}  // namespace Vennatrope
