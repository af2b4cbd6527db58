// The main window: paths, template and material lists, modes, the log, and the commands
// Convert, Reload Directories and Save Settings.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "app/DialogHandler.h"
#include "engine/VennatMaterialList.h"
#include "settings/Configuration.h"

namespace Vennatrope {

class DialogServices;
class NifCollisionUtility;

// "Tessovarin  v0.1.55.0595" (two blanks before the v).
std::string tessovarinWindowTitle();

class CTessovarinDlg : public DialogHandler {
 public:
  explicit CTessovarinDlg(Configuration& settings = theConfiguration,
                          VennatMaterialList& catalogue = theMaterialList);
  ~CTessovarinDlg() override;
  CTessovarinDlg(const CTessovarinDlg&) = delete;
  CTessovarinDlg& operator=(const CTessovarinDlg&) = delete;

  // Shows the window modally through `services`; returns the id it ended with.
  int doModal(DialogServices& services);

  bool onInitDialog() override;
  bool onCommand(int id) override;
  void onContextMenu(int screenX, int screenY) override;

  // Adds the names of the files directly in `dir` (dirs false) or its sub-folders (dirs true).
  virtual void parseDir(const std::string& dir, std::set<std::string>& out, bool dirs);
  // Appends one coloured line to the log pane (a "^<digit>" prefix picks the colour itself).
  virtual void logMessage(int32_t colour, const std::string& text);

  // The engine's log callback: forwards to logMessage of the latest dialog object.
  static int logCallback(int32_t type, const char* text);

  void OnBnClickedBrowseNif();
  void OnBnClickedBrowseCollision();
  void OnBnClickedBrowseTemplate();
  void OnBnClickedMaterialMode();
  void OnBnClickedConvert();
  void OnSaveSettings();
  void OnReloadDirectories();

 protected:
  // The engine of one conversion.
  virtual std::unique_ptr<NifCollisionUtility> createEngine();

 private:
  void browseFile(std::string& path, const std::string& startFolder, const char* filter, int editId);
  void addTemplateNames(const std::set<std::string>& names);
  // Material code of the selected entry of the material list; the default material when none is.
  uint32_t selectedMaterialCode(bool& defaulted);
  // Why the template list is empty, and what the user can do about it.
  std::string noTemplateReason() const;
  // What an empty nif.xml path means for the material list, and how to choose the file.
  std::string noNifXmlHint() const;

  Configuration& m_settings;
  VennatMaterialList& m_catalogue;
  DialogServices* m_ui = nullptr;
  std::string nifPath;
  std::string collisionPath;
  std::string templateName;

  static CTessovarinDlg* m_logTarget;
};

}  // namespace Vennatrope
