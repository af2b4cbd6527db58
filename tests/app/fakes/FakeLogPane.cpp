#include "FakeLogPane.h"

namespace Vennatrope {

int FakeLogPane::lineCount() const {
  return lineBreaks_ + 1;
}

void FakeLogPane::appendText(const std::string& text, Rgb colour) {
  // "\r\n", a lone "\r" and a lone "\n" each end one line, also across appends.
  for (char c : text) {
    if (c == '\n') {
      if (!endsInCarriageReturn_) ++lineBreaks_;
    } else if (c == '\r') {
      ++lineBreaks_;
    }
    endsInCarriageReturn_ = c == '\r';
  }
  if (!text.empty()) runs_.push_back({text, colour});
}

void FakeLogPane::scrollLines(int lines) {
  scrolls_.push_back(lines);
}

std::string FakeLogPane::text() const {
  std::string all;
  for (const Run& run : runs_) all += run.text;
  return all;
}

}  // namespace Vennatrope
