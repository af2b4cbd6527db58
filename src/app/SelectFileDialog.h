// File and folder choosing on top of the platform's chooser.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "app/FileChooser.h"

namespace Vennatrope {

// Lets the user choose a file (folder false) or a folder (folder true). Returns the chosen
// file's full path, or the folder the user confirmed in, or `initial` unchanged on cancel.
std::string selectFileDialog(FileChooser& chooser, const std::string& initial, const std::string& filter,
                             const std::string& defaultExtension, bool save, bool folder,
                             const std::string& title);

// The request selectFileDialog hands to the chooser.
ChooserRequest makeChooserRequest(const std::string& initial, const std::string& filter,
                                  const std::string& defaultExtension, bool save, bool folder,
                                  const std::string& title);

// Description and pattern pairs of a "Description|pattern|...||" filter; a trailing
// description without a pattern is dropped.
std::vector<std::pair<std::string, std::string>> parseFilter(const std::string& filter);

// Appends "." and the default extension to a chosen path whose file name has no extension.
std::string withDefaultExtension(const std::string& path, const std::string& defaultExtension);

}  // namespace Vennatrope
