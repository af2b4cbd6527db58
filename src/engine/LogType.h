// The numbers a logged line carries: the engine's message types, which the dialog's log pane
// shows as the colours of the same numbers.
#pragma once

#include <cstdint>

namespace Vennatrope {

// Colour of a log line; 0 and every number outside the table show green. A text that begins with
// "^" and one digit picks its colour by that digit instead.
enum LogColour : int32_t {
  LOG_COLOUR_GREEN = 0,
  LOG_COLOUR_YELLOW = 1,
  LOG_COLOUR_RED = 2,
  LOG_COLOUR_LIGHT_BLUE = 3,
  LOG_COLOUR_DARK_GREEN = 4,
  LOG_COLOUR_VIOLET = 5,
};

// Type of an engine message. The engine writes only information, warnings and errors; the other
// two decide where the engine keeps a line that a caller logs through it.
enum LogType : int32_t {
  LOG_TYPE_INFO = LOG_COLOUR_GREEN,
  LOG_TYPE_WARNING = LOG_COLOUR_YELLOW,
  LOG_TYPE_ERROR = LOG_COLOUR_RED,
  LOG_TYPE_TYPED = LOG_COLOUR_LIGHT_BLUE,   // kept once in the typed set, not in the user messages
  LOG_TYPE_UNRECORDED = LOG_COLOUR_VIOLET,  // handed to the callback only
};

}  // namespace Vennatrope
