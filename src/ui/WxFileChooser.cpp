/*
 * Runs the toolkit's file or folder chooser for a chooser request and hands back the chosen path.
 * In folder mode the answer is the chosen folder joined to the request's file name. In file mode
 * the wildcard is built from the request's filter, and the default extension is given to names
 * that do not exist yet.
 */
#include "ui/WxFileChooser.h"

#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/filefn.h>

#include "app/SelectFileDialog.h"
#include "ui/WxText.h"

namespace Vennatrope {

namespace {

// "." stands for the current working directory, which is given to the dialog as its absolute path.
wxString startFolder(const std::string& folder) {
  return folder == "." ? wxGetCwd() : toWx(folder);
}

// Joins the description and pattern pairs into the toolkit's "desc|pattern|desc|pattern" form.
// With no pairs, the toolkit's default wildcard is used.
wxString wildcard(const std::string& filter) {
  wxString result;
  for (const auto& [description, pattern] : parseFilter(filter)) {
    if (!result.empty()) result += "|";
    result += toWx(description) + "|" + toWx(pattern);
  }
  return result.empty() ? wxString(wxFileSelectorDefaultWildcardStr) : result;
}

}  // namespace

bool WxFileChooser::choose(const ChooserRequest& request, std::string& chosen) {
  if (request.folderMode) {
    const wxString title = request.title.empty() ? wxString(wxDirSelectorPromptStr) : toWx(request.title);
    wxDirDialog dialog(nullptr, title, startFolder(request.initialFolder),
                       wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST);
    if (dialog.ShowModal() != wxID_OK) return false;
    // Answer as a file dialog confirmed inside that folder would.
    std::string folder = fromWx(dialog.GetPath());
    // A slash is added only when missing, so "/tmp" and "/tmp/" both give "/tmp/name".
    if (folder.empty() || folder.back() != '/') folder += '/';
    chosen = folder + request.fileName;
    return true;
  }
  long style = request.save ? wxFD_SAVE : wxFD_OPEN;
  if (request.flags & ChooserFlags::kOverwritePrompt) style |= wxFD_OVERWRITE_PROMPT;
  const wxString title = request.title.empty() ? wxString(wxFileSelectorPromptStr) : toWx(request.title);
  wxFileDialog dialog(nullptr, title, startFolder(request.initialFolder), toWx(request.fileName),
                      wildcard(request.filter), style);
  if (dialog.ShowModal() != wxID_OK) return false;
  chosen = fromWx(dialog.GetPath());
  // A typed name without extension gets the default one, unless a file of that very name exists.
  if (!wxFileExists(dialog.GetPath())) chosen = withDefaultExtension(chosen, request.defaultExtension);
  return true;
}

}  // namespace Vennatrope
