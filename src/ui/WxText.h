// UTF-8 texts of the dialog logic to and from the toolkit's strings.
#pragma once

#include <wx/colour.h>
#include <wx/string.h>

#include <string>

#include "app/Rgb.h"
#include "app/Utf8.h"

namespace Vennatrope {

// Malformed bytes become U+FFFD instead of emptying the whole text.
inline wxString toWx(const std::string& text) {
  return wxString::FromUTF8(toValidUtf8(text));
}

inline std::string fromWx(const wxString& text) {
  const wxScopedCharBuffer utf8 = text.utf8_str();
  return std::string(utf8.data(), utf8.length());
}

inline wxColour toWx(Rgb colour) {
  return wxColour(colour.red, colour.green, colour.blue);
}

}  // namespace Vennatrope
