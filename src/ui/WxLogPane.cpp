#include "ui/WxLogPane.h"

#include <wx/evtloop.h>
#include <wx/fontenum.h>

#include <algorithm>

#include "ui/WxText.h"

namespace Vennatrope {

int WxLogPane::lineCount() const {
  return m_control->GetNumberOfLines();
}

void WxLogPane::appendText(const std::string& text, Rgb colour) {
  // The text view ends lines with a bare line feed.
  wxString shown = toWx(text);
  shown.Replace("\r\n", "\n");
  m_control->SetInsertionPointEnd();
  // Merged into the default style, so the pane's font stays.
  m_control->SetDefaultStyle(wxTextAttr(toWx(colour)));
  m_control->WriteText(shown);
}

int WxLogPane::firstVisibleLine() const {
  long column = 0, row = 0;
  if (m_control->HitTest(wxPoint(1, 1), &column, &row) == wxTE_HT_UNKNOWN) return -1;
  return static_cast<int>(row);
}

void WxLogPane::scrollLines(int lines) {
  // The toolkit scrolls by a share of the view, not by lines: bring the line that many lines
  // below the first visible one to the top instead.
  const int top = firstVisibleLine();
  if (lines == 0 || top < 0) return;
  const int target = std::max(0, std::min(top + lines, lineCount() - 1));
  const wxPoint at = m_control->PositionToCoords(m_control->XYToPosition(0, target));
  if (at == wxDefaultPosition) return;
  m_control->SetScrollPos(wxVERTICAL, m_control->GetScrollPos(wxVERTICAL) + at.y);
}

void WxLogPane::repaint() {
  // The text view lays new text out and follows a scroll in idle and frame callbacks; painted
  // before those ran, a line was drawn where the view then moved it from, and that copy stayed.
  // Run them first (input waits for the event loop), then paint what is still due immediately
  // instead of at the next frame. While the window is set up no loop runs yet: yield in one of
  // our own.
  wxEventLoopGuarantor loop;
  wxEventLoopBase::GetActive()->YieldFor(wxEVT_CATEGORY_UI);
  m_control->Update();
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
  m_control->SetFont(font);
  wxTextAttr style = m_control->GetDefaultStyle();
  style.SetFont(font);
  m_control->SetDefaultStyle(style);
}

void WxLogPane::setBackground(Rgb colour) {
  m_control->SetBackgroundColour(toWx(colour));
}

void WxLogPane::setReadOnly(bool readOnly) {
  m_control->SetEditable(!readOnly);
}

}  // namespace Vennatrope
