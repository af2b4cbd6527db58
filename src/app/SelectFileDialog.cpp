/*
 * Builds a chooser request from an initial path and runs it; in folder mode only the folder of the
 * confirmed path is kept. The file also splits a "|"-separated filter into description and pattern
 * pairs, and appends a default extension to a file name that has none.
 */
#include "app/SelectFileDialog.h"

#include "app/SplitPath.h"

namespace Vennatrope {

ChooserRequest makeChooserRequest(const std::string& initial, const std::string& filter,
                                  const std::string& defaultExtension, bool save, bool folder,
                                  const std::string& title) {
  std::string folderPart, namePart, extPart;
  splitPath(initial, folderPart, namePart, extPart);

  ChooserRequest request;
  request.save = save;
  request.folderMode = folder;
  // Every request hides the read-only box, requires an existing path and omits the network button;
  // save dialogs also ask before overwriting.
  request.flags = ChooserFlags::kHideReadOnly | ChooserFlags::kPathMustExist | ChooserFlags::kNoNetworkButton;
  if (save) request.flags |= ChooserFlags::kOverwritePrompt;
  // Folder mode asks for no extension, so the placeholder file name confirmed in a folder stays
  // bare.
  request.defaultExtension = folder ? std::string() : defaultExtension;
  // The initial text's extension is not part of the initial file name.
  request.fileName = folder ? std::string("SelectedFolder") : namePart;
  request.filter = filter;
  // An initial path without a folder part starts the chooser in the current folder.
  request.initialFolder = folderPart.empty() ? std::string(".") : folderPart;
  request.title = title;
  return request;
}

std::string selectFileDialog(FileChooser& chooser, const std::string& initial, const std::string& filter,
                             const std::string& defaultExtension, bool save, bool folder,
                             const std::string& title) {
  const ChooserRequest request = makeChooserRequest(initial, filter, defaultExtension, save, folder, title);
  std::string chosen;
  // A cancelled chooser gives back the initial text, so callers can assign the result
  // unconditionally.
  if (!chooser.choose(request, chosen)) return initial;
  if (!folder) return chosen;
  // Whatever file name was confirmed, the folder it was confirmed in counts.
  std::string folderPart, namePart, extPart;
  splitPath(chosen, folderPart, namePart, extPart);
  return folderPart;
}

std::vector<std::pair<std::string, std::string>> parseFilter(const std::string& filter) {
  std::vector<std::string> items;
  size_t start = 0;
  while (start < filter.size()) {
    const size_t bar = filter.find('|', start);
    const size_t end = bar == std::string::npos ? filter.size() : bar;
    // "Nif files|*.nif||" yields the items "Nif files" and "*.nif", then stops at the empty item.
    if (end == start) break;  // the empty item ends the filter
    items.push_back(filter.substr(start, end - start));
    start = end + 1;
  }
  std::vector<std::pair<std::string, std::string>> pairs;
  // With an odd item count, the last item has no pattern and is dropped.
  for (size_t i = 0; i + 1 < items.size(); i += 2) pairs.emplace_back(items[i], items[i + 1]);
  return pairs;
}

std::string withDefaultExtension(const std::string& path, const std::string& defaultExtension) {
  if (defaultExtension.empty() || path.empty()) return path;
  const size_t separator = path.find_last_of("/\\");
  const size_t nameStart = separator == std::string::npos ? 0 : separator + 1;
  const std::string name = path.substr(nameStart);
  // A dot anywhere in the name, even a leading one, keeps the path unchanged. A path ending in a
  // separator has an empty name and is also returned as is. "out" with "nif" gives "out.nif".
  if (name.empty() || name.find('.') != std::string::npos) return path;
  return path + "." + defaultExtension;
}

}  // namespace Vennatrope
