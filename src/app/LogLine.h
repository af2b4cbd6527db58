// Log lines: the "^" colour prefix, the line-end rule and the colour table.
#pragma once

#include <string>

#include "app/LogPane.h"
#include "app/Rgb.h"

namespace Vennatrope {

// What one log call puts into the pane.
struct LogLine {
  std::string text;  // shown text, line end included
  Rgb colour;
};

// Text colour of a colour number; 0 and every number outside the table is green.
Rgb logColour(int colourNumber);

// A text beginning with "^" picks its own colour from the number after it and is shown from its
// third character; a text not ending in a line feed gets "\r\n".
LogLine formatLogLine(int colourNumber, const std::string& text);

// Appends one line and scrolls the pane down by the lines it added.
void appendLogLine(LogPane& pane, int colourNumber, const std::string& text);

// The pane's look: "Small Fonts" at 127 twips with no effects, black background, read-only.
void prepareLogPane(LogPane& pane);

}  // namespace Vennatrope
