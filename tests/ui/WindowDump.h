// Pictures of windows as the X server shows them, taken with xwd, and what the tests read from them.
#pragma once

#include <wx/gdicmn.h>
#include <wx/image.h>

#include <string>
#include <vector>

#include "app/Rgb.h"

namespace Vennatrope {

// A window as a dump showed it, and where the window lay on the screen.
struct WindowDump {
  wxImage image;
  wxPoint origin;
};

// Dumps the window titled `title` into `path`; false when xwd failed.
bool dumpWindow(const std::string& title, const std::string& path);

// Reads a true-colour window dump; false when the file is not one.
bool readXwd(const std::string& xwdPath, WindowDump& dump);

// Turns a true-colour window dump into a PNG picture; false when the dump is not one.
bool xwdToPng(const std::string& xwdPath, const std::string& pngPath);

// The pixels of a screen rectangle that the dump shows, row by row; empty when it shows none.
std::vector<Rgb> pixelsIn(const WindowDump& dump, const wxRect& screen);

// The text part of a log's client area (on the screen): the scroll bar at its right edge comes
// and goes.
wxRect logTextArea(const wxRect& client);

// How many bands of `area`, at any height, show the same pixels as the rows of the band `line` that
// are not of one colour (both on the screen): a line drawn once shows once; 0 when it shows nothing.
int timesShown(const WindowDump& dump, const wxRect& line, const wxRect& area);

}  // namespace Vennatrope
