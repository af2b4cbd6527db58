/*
 * Checks appendLogLine, logColour and prepareLogPane against FakeLogPane. Each append should
 * become one coloured run. A leading "^" picks the colour from the number read after it. "\r\n" is
 * added unless the text ends in "\n". The pane is then scrolled by the lines added and repainted.
 */
#include <gtest/gtest.h>

#include "FakeLogPane.h"
#include "app/LogLine.h"
#include "engine/LogType.h"

namespace Vennatrope {
namespace {

// The colours logColour gives for 0 to 5, per the second test; any other number gives kGreen.
const Rgb kGreen{0, 208, 0};
const Rgb kYellow{255, 255, 0};
const Rgb kRed{255, 0, 0};
const Rgb kLightBlue{80, 80, 255};
const Rgb kDarkGreen{0, 96, 0};
const Rgb kViolet{192, 80, 255};

struct LineCase {
  int colour;
  std::string text;
  std::string shown;
  Rgb expected;
};

TEST(LogLine, PrefixLineEndAndColourTable) {
  // Only the caret and the one character after it are dropped, but the colour comes from the whole
  // number read: "^12abc" reads 12, which is outside the table so green, and shows "2abc". Twenty
  // nines show as nineteen. A caret past the first character is plain text, and a lone "\r" still
  // gets "\r\n".
  const LineCase cases[] = {
      {0, "^2abc", "abc\r\n", kRed},
      {0, "^4added: stone", "added: stone\r\n", kDarkGreen},
      {0, "scan done.", "scan done.\r\n", kGreen},
      {3, "^", "\r\n", kGreen},           // prefix alone: empty green line
      {1, "^12abc", "2abc\r\n", kGreen},  // 12 is not in the table
      {2, "line\n", "line\n", kRed},      // ends in a line feed: nothing added
      {3, "crlf\r\n", "crlf\r\n", kLightBlue},
      {2, "cr only\r", "cr only\r\r\n", kRed},
      {7, "plain", "plain\r\n", kGreen},
      {0, "", "\r\n", kGreen},
      {2, "^0x", "x\r\n", kGreen},        // the prefix overrides the given colour
      {0, "^ 3x", "3x\r\n", kLightBlue},  // read like atoi: leading blank skipped
      {1, "^-2ab", "2ab\r\n", kGreen},
      {1, "^x", "\r\n", kGreen},  // no digits read as 0
      {0, "^99999999999999999999z", "9999999999999999999z\r\n", kGreen},
      {0, "^5\n", "\n", kViolet},  // the line feed of the whole text counts
      {5, "^1", "\r\n", kYellow},
      {0, "a^2b", "a^2b\r\n", kGreen},
  };
  for (const LineCase& c : cases) {
    SCOPED_TRACE("colour " + std::to_string(c.colour) + " text '" + c.text + "'");
    FakeLogPane pane;
    appendLogLine(pane, c.colour, c.text);
    // Each case uses a fresh pane, so a single run means the text and its line end arrive in one
    // appendText call.
    ASSERT_EQ(pane.runs().size(), 1u);
    EXPECT_EQ(pane.runs()[0].text, c.shown);
    EXPECT_EQ(pane.runs()[0].colour, c.expected);
  }
}

TEST(LogLine, ColourNumbersOutsideTheTableAreGreen) {
  const std::pair<int, Rgb> table[] = {{0, kGreen},     {1, kYellow},     {2, kRed},   {3, kLightBlue},
                                       {4, kDarkGreen}, {5, kViolet},     {6, kGreen}, {-1, kGreen},
                                       {7, kGreen},     {1 << 30, kGreen}};
  for (const auto& [number, colour] : table) EXPECT_EQ(logColour(number), colour) << number;
}

TEST(LogLine, ScrollsByTheLinesEachAppendAdded) {
  FakeLogPane pane;
  const std::pair<std::string, int> appends[] = {{"first", 1},  {"a\nb", 2},       {"^", 1},
                                                 {"done\n", 1}, {"x\r\ny\r\n", 2}, {"p\nq\nr", 3}};
  std::vector<int> expected;
  for (const auto& [line, added] : appends) {
    appendLogLine(pane, LOG_COLOUR_GREEN, line);
    expected.push_back(added);
  }
  // Per append: "first" becomes "first\r\n", one line; "a\nb" gains "\r\n", two lines; "^" alone
  // is "\r\n", one line.
  EXPECT_EQ(pane.scrolls(), expected);
  // Each line is on the screen immediately, in the scrolled view.
  EXPECT_EQ(pane.repaints(), (std::vector<int>{1, 2, 3, 4, 5, 6}));
  // There are ten line breaks in all, and lineCount counts the breaks plus one.
  EXPECT_EQ(pane.lineCount(), 11);
  EXPECT_EQ(pane.text(), "first\r\na\nb\r\n\r\ndone\nx\r\ny\r\np\nq\nr\r\n");
}

TEST(LogLine, PreparedPaneIsSmallBlackAndReadOnly) {
  FakeLogPane pane;
  prepareLogPane(pane);
  const CharFormat& format = pane.defaultFormat();
  EXPECT_EQ(format.face, "Small Fonts");
  EXPECT_EQ(format.heightTwips, 127);
  EXPECT_FALSE(format.bold || format.italic || format.underline || format.strikeOut || format.protect);
  EXPECT_EQ(pane.background(), (Rgb{0, 0, 0}));
  EXPECT_TRUE(pane.readOnly());
}

}  // namespace
}  // namespace Vennatrope
