#include "FakeLogPane.h"

namespace Vennatrope {

int FakeLogPane::lineCount() const {
  return m_lineBreaks + 1;
}

void FakeLogPane::appendText(const std::string& text, Rgb colour) {
  // "\r\n", a lone "\r" and a lone "\n" each end one line, also across appends.
  for (char c : text) {
    if (c == '\n') {
      if (!m_endsInCarriageReturn) ++m_lineBreaks;
    } else if (c == '\r') {
      ++m_lineBreaks;
    }
    m_endsInCarriageReturn = c == '\r';
  }
  if (!text.empty()) m_runs.push_back({text, colour});
}

void FakeLogPane::scrollLines(int lines) {
  m_scrolls.push_back(lines);
}

std::string FakeLogPane::text() const {
  std::string all;
  for (const Run& run : m_runs) all += run.text;
  return all;
}

}  // namespace Vennatrope
