#include "app/LogLine.h"

#include <climits>
#include <cstdlib>

#include "engine/LogType.h"

namespace Vennatrope {

namespace {

// Reads a decimal number the way atoi does (blanks, sign, digits; none gives 0), but saturates
// where atoi would overflow.
int readColourNumber(const char* s) {
  const long value = std::strtol(s, nullptr, 10);
  if (value > INT_MAX) return INT_MAX;
  if (value < INT_MIN) return INT_MIN;
  return static_cast<int>(value);
}

}  // namespace

Rgb logColour(int colourNumber) {
  switch (colourNumber) {
    case LOG_COLOUR_YELLOW:
      return {255, 255, 0};
    case LOG_COLOUR_RED:
      return {255, 0, 0};
    case LOG_COLOUR_LIGHT_BLUE:
      return {80, 80, 255};
    case LOG_COLOUR_DARK_GREEN:
      return {0, 96, 0};
    case LOG_COLOUR_VIOLET:
      return {192, 80, 255};
    default:  // LOG_COLOUR_GREEN and every number outside the table
      return {0, 208, 0};
  }
}

LogLine formatLogLine(int colourNumber, const std::string& text) {
  LogLine line;
  line.text = text;
  if (!text.empty() && text[0] == '^') {
    colourNumber = readColourNumber(text.c_str() + 1);
    line.text = text.size() > 2 ? text.substr(2) : std::string();
  }
  // The line-end test looks at the whole text, prefix included.
  if (text.empty() || text.back() != '\n') line.text += "\r\n";
  line.colour = logColour(colourNumber);
  return line;
}

void appendLogLine(LogPane& pane, int colourNumber, const std::string& text) {
  const int before = pane.lineCount();
  const LogLine line = formatLogLine(colourNumber, text);
  pane.appendText(line.text, line.colour);
  pane.scrollLines(pane.lineCount() - before);
  pane.repaint();
}

void prepareLogPane(LogPane& pane) {
  CharFormat format;
  format.face = "Small Fonts";
  format.heightTwips = 127;
  pane.setDefaultFormat(format);
  pane.setBackground({0, 0, 0});
  pane.setReadOnly(true);
}

}  // namespace Vennatrope
