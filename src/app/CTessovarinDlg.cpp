/*
 * Runs the main window through a DialogServices that m_ui points to only while doModal is running,
 * so every handler first checks it. On opening, the window sets its controls and fills the
 * template and material lists from the folders in the settings; Reload Directories repeats that
 * scan. Convert reads the fields and radio buttons, configures a new engine, runs addCollision and
 * writes the outcome to the log pane. Engine messages reach the pane through the static
 * logCallback, which forwards them to the dialog held in m_logTarget. Save Settings copies the
 * state of the controls into the Configuration and writes its file.
 */
#include "app/CTessovarinDlg.h"

#include <cstdio>
#include <vector>

#include "app/ControlToolTip.h"
#include "app/DialogServices.h"
#include "app/LogLine.h"
#include "app/ParseDir.h"
#include "app/SelectFileDialog.h"
#include "app/TessovarinResources.h"
#include "engine/LogType.h"
#include "engine/NifCollisionUtility.h"
#include "settings/DefaultMaterial.h"

namespace Vennatrope {

namespace Id = TessovarinIds;

namespace {

// Joins the template folder and the template name, and ends the folder given to the template
// chooser.
constexpr char kPathSeparator = '/';

// The path up to and including its last separator; empty when it has none.
std::string folderOf(const std::string& path) {
  // Both separators count: "C:\m\x.nif" gives "C:\m\", "x.nif" gives "".
  const std::size_t last = path.find_last_of("/\\");
  return last == std::string::npos ? std::string() : path.substr(0, last + 1);
}

// A file the template list takes.
bool isTemplateName(const std::string& name) {
  // A substring test: ".nif" anywhere in the name counts, and the test is case-sensitive.
  return name.find(".nif") != std::string::npos;
}

}  // namespace

std::string tessovarinWindowTitle() {
  char title[64];
  // %04d pads the last number, giving "Tessovarin  v0.1.55.0595".
  std::snprintf(title, sizeof title, "Tessovarin  v%d.%d.%d.%04d", 0, 1, 55, 595);
  return title;
}

// The dialog that receives engine log lines: each constructor takes it over, and a destructor
// clears it only while it still points to that dialog.
CTessovarinDlg* CTessovarinDlg::m_logTarget = nullptr;

CTessovarinDlg::CTessovarinDlg(Configuration& settings, VennatMaterialList& catalogue)
    : m_settings(settings), m_catalogue(catalogue) {
  m_logTarget = this;
}

CTessovarinDlg::~CTessovarinDlg() {
  if (m_logTarget == this) m_logTarget = nullptr;
}

int CTessovarinDlg::doModal(DialogServices& services) {
  // The previous services are restored afterwards, so m_ui is set only while runModal runs.
  DialogServices* outer = m_ui;
  m_ui = &services;
  const int result = services.runModal(mainDialogTemplate(), *this);
  m_ui = outer;
  return result;
}

int CTessovarinDlg::logCallback(int32_t type, const char* text) {
  // A null text becomes an empty line; with no dialog registered the line is dropped. The engine
  // always gets 0 back.
  if (m_logTarget != nullptr) m_logTarget->logMessage(type, text != nullptr ? text : "");
  return 0;
}

std::unique_ptr<NifCollisionUtility> CTessovarinDlg::createEngine() {
  // Called once per conversion, so no engine state carries over from one to the next.
  return std::make_unique<NifCollisionUtility>();
}

bool CTessovarinDlg::onInitDialog() {
  if (!m_ui) return true;
  DialogServices& ui = *m_ui;
  ui.setIcon(kAppIconId);
  // Convert stays disabled until browseFile has filled both paths.
  ui.enableControl(kIdOk, false);
  ui.checkRadioButton(Id::kSourceFallbackMesh, true);
  ui.checkRadioButton(Id::kMaterialSingle, true);
  // Applies the single-material state to the material controls before the two below are disabled.
  OnBnClickedMaterialMode();
  ui.enableControl(Id::kMaterialPerShape, false);
  ui.enableControl(Id::kSelectMaterials, false);
  if (LogPane* pane = ui.logPane(Id::kLog)) prepareLogPane(*pane);
  if (ui.createToolTips()) {
    for (const ControlToolTip& tip : ControlToolTipTable) {
      // The table ends at the entry whose id is -1.
      if (tip.id == -1) break;
      ui.addToolTip(tip.id, tip.text);
    }
    ui.activateToolTips(true);
  }
  // Fills the template and material lists before the window is first shown.
  OnReloadDirectories();
  ui.setTitle(tessovarinWindowTitle());
  return true;
}

bool CTessovarinDlg::onCommand(int id) {
  switch (id) {
    case Id::kBrowseNif:
      OnBnClickedBrowseNif();
      return true;
    case Id::kBrowseCollision:
      OnBnClickedBrowseCollision();
      return true;
    case Id::kBrowseTemplate:
      OnBnClickedBrowseTemplate();
      return true;
    case kIdOk:  // "Convert" keeps the window open
      OnBnClickedConvert();
      return true;
    case Id::kSourceCollisionData:
    case Id::kSourceFallbackMesh:
    case Id::kSourceMeshData:
      // Nothing to do here: the source mode is read when converting or saving.
      return true;
    case Id::kMaterialSingle:
    case Id::kMaterialShapeName:
    case Id::kMaterialPerShape:
      OnBnClickedMaterialMode();
      return true;
    case Id::kSaveSettings:
      OnSaveSettings();
      return true;
    case Id::kReloadDirectories:
      OnReloadDirectories();
      return true;
    default:
      // False tells the caller this id was not handled here.
      return false;
  }
}

void CTessovarinDlg::onContextMenu(int screenX, int screenY) {
  if (m_ui) m_ui->trackPopupMenu(mainContextMenu(), screenX, screenY);
}

void CTessovarinDlg::parseDir(const std::string& dir, std::set<std::string>& out, bool dirs) {
  if (m_ui) Vennatrope::parseDir(m_ui->folderEnumerator(), dir, out, dirs);
}

void CTessovarinDlg::logMessage(int32_t colour, const std::string& text) {
  LogPane* pane = m_ui ? m_ui->logPane(Id::kLog) : nullptr;
  if (pane) appendLogLine(*pane, colour, text);
}

void CTessovarinDlg::browseFile(std::string& path, const std::string& startFolder, const char* filter,
                                int editId) {
  if (!m_ui) return;
  // An empty field starts the chooser in the remembered folder; otherwise at the file already
  // chosen.
  if (path.empty()) path = startFolder;
  path = selectFileDialog(m_ui->fileChooser(), path, filter, "nif", false, false, "");
  m_ui->setControlText(editId, path);
  // The only place that enables Convert; it needs both paths, whichever button was pressed last.
  if (!nifPath.empty() && !collisionPath.empty()) m_ui->enableControl(kIdOk, true);
}

void CTessovarinDlg::OnBnClickedBrowseNif() {
  browseFile(nifPath, m_settings.DirDestination, "Nif Files (*.nif)|*.nif||", Id::kNifPath);
}

void CTessovarinDlg::OnBnClickedBrowseCollision() {
  browseFile(collisionPath, m_settings.DirCollision, "Nif Files (*.nif)|*.nif|Object Files (*.obj)|*.obj||",
             Id::kCollisionPath);
}

void CTessovarinDlg::addTemplateNames(const std::set<std::string>& names) {
  // Needs m_ui set; both callers check it first.
  ComboModel* list = m_ui->comboBox(Id::kTemplateList);
  if (!list) return;
  for (const std::string& name : names)
    if (isTemplateName(name)) list->addString(name);
}

void CTessovarinDlg::OnBnClickedBrowseTemplate() {
  if (!m_ui) return;
  // A cancelled chooser gives back the folder with the separator added.
  const std::string folder = selectFileDialog(m_ui->fileChooser(), m_settings.PathTemplate + kPathSeparator,
                                              "*.nif (*.nif)|*.nif||", "nif", false, true, "");
  // Nothing chosen: the list and the settings stay as they were.
  if (folder.empty()) return;
  // Cleared before the scan, so a folder with no entries leaves the list empty while PathTemplate
  // keeps its old value.
  if (ComboModel* list = m_ui->comboBox(Id::kTemplateList)) list->resetContent();
  std::set<std::string> names;
  parseDir(folder, names, false);
  if (names.empty()) return;
  addTemplateNames(names);
  if (ComboModel* list = m_ui->comboBox(Id::kTemplateList)) list->setCurSel(0);
  // Stored only when the folder listed at least one entry.
  m_settings.PathTemplate = folder;
  // The first name of the folder, which need not be a template.
  m_settings.LastTemplate = *names.begin();
}

void CTessovarinDlg::OnBnClickedMaterialMode() {
  if (!m_ui) return;
  DialogServices& ui = *m_ui;
  // Taking materials from shape names or per shape needs the mesh data as source, so these modes
  // switch the source radios to it.
  const auto forceMeshData = [&ui] {
    ui.checkRadioButton(Id::kSourceCollisionData, false);
    ui.checkRadioButton(Id::kSourceFallbackMesh, false);
    ui.checkRadioButton(Id::kSourceMeshData, true);
  };
  // A value outside the three material buttons changes nothing.
  switch (ui.getCheckedRadioButton(Id::kMaterialSingle, Id::kMaterialPerShape)) {
    case Id::kMaterialSingle:
      ui.enableControl(Id::kSelectMaterials, false);
      ui.enableControl(Id::kMaterialList, true);
      break;
    case Id::kMaterialShapeName:
      ui.enableControl(Id::kSelectMaterials, false);
      ui.enableControl(Id::kMaterialList, false);
      forceMeshData();
      break;
    case Id::kMaterialPerShape:
      ui.enableControl(Id::kSelectMaterials, true);
      ui.enableControl(Id::kMaterialList, false);
      forceMeshData();
      break;
    default:
      break;
  }
}

uint32_t CTessovarinDlg::selectedMaterialCode(bool& defaulted) {
  const ComboModel* list = m_ui->comboBox(Id::kMaterialList);
  const uint32_t code = list ? list->itemData(list->curSel()) : ComboModel::kNoData;
  // Without a selection the list answers with its error value, which is no material.
  defaulted = code == ComboModel::kNoData;
  return defaulted ? DEFAULT_MATERIAL_CODE : code;
}

// Tries the causes in order: no folder set, folder not readable, NIF files present that the list
// lacks, no NIF file at all.
std::string CTessovarinDlg::noTemplateReason() const {
  static const std::string choose =
      "Choose a folder of templates with the \"...\" button beside the template list; a template is "
      "a Skyrim mesh NIF with a BSFadeNode root and a bhkCollisionObject over a "
      "bhkCompressedMeshShape.";
  const std::string& folder = m_settings.PathTemplate;
  if (folder.empty()) return "no template folder is set. " + choose;
  std::vector<FolderEntry> entries;
  if (!m_ui->folderEnumerator().list(folder, entries))
    return "the template folder '" + folder + "' cannot be opened. " + choose;
  // Subfolders are skipped; a matching file means the folder gained NIFs after the list was last
  // filled.
  for (const FolderEntry& entry : entries)
    if (!entry.isFolder && isTemplateName(entry.name))
      return "the template list was filled before the NIF files now in '" + folder +
             "' came there. \"Reload Directories\" in the right-click menu lists them.";
  return "the template folder '" + folder + "' holds no NIF file. " + choose;
}

std::string CTessovarinDlg::noNifXmlHint() const {
  std::string hint =
      "No nif.xml is chosen, so the material list stays empty. Start Tessovarin again and choose the "
      "nif.xml file when it asks for it";
  // The settings file is named only when its path is known.
  if (!m_settings.configPath.empty())
    hint += ", or, with Tessovarin closed, write its path into PathNifXML in the settings file '" +
            m_settings.configPath + "'";
  return hint + ".";
}

void CTessovarinDlg::OnBnClickedConvert() {
  if (!m_ui) return;
  DialogServices& ui = *m_ui;
  // The window takes no input while a conversion runs: a click meanwhile must not start another
  // conversion, nor a change of mode or Escape take effect, once this one is over.
  const std::unique_ptr<InputBlock> busy = ui.blockInput();
  std::unique_ptr<NifCollisionUtility> engine = createEngine();
  MaterialMap materialMap;

  // Read again from the controls, since the user may have typed into them after browsing.
  nifPath = ui.controlText(Id::kNifPath);
  collisionPath = ui.controlText(Id::kCollisionPath);
  templateName = ui.controlText(Id::kTemplateList);

  engine->setSkyrimPath(m_settings.PathSkyrim);
  // Engine messages go to the static callback, which forwards them to m_logTarget.
  engine->setLogCallback(&CTessovarinDlg::logCallback);

  // Subtracting the first button's id gives the checked button's place in its group: the
  // single-material button gives 0.
  const int32_t materialMode =
      ui.getCheckedRadioButton(Id::kMaterialSingle, Id::kMaterialPerShape) - Id::kMaterialSingle;
  if (materialMode == MAT_HANDLING_SINGLE) {
    bool defaulted = false;
    // Key -1 holds the one material used for the whole collision.
    materialMap[-1] = selectedMaterialCode(defaulted);
    if (defaulted)
      logMessage(LOG_COLOUR_YELLOW, "No collision material selected: using the default stone material (" +
                                        std::to_string(DEFAULT_MATERIAL_CODE) + ").");
  }
  const int32_t sourceMode =
      ui.getCheckedRadioButton(Id::kSourceCollisionData, Id::kSourceMeshData) - Id::kSourceCollisionData;
  engine->setCollTypeHandling(sourceMode);
  engine->setMaterialHandling(materialMode, materialMap);

  // With no template chosen the engine would be handed the template folder itself and say only that
  // it is a folder: the conversion ends here instead, with the result the engine gives for an empty
  // field or else for a template it cannot use.
  int32_t result = ADD_COLLISION_BAD_TEMPLATE;
  // Without a template, the result stays ADD_COLLISION_BAD_TEMPLATE when both paths are filled,
  // and becomes ADD_COLLISION_MISSING_PATH when one is empty.
  if (!templateName.empty())
    result =
        engine->addCollision(collisionPath, nifPath, m_settings.PathTemplate + kPathSeparator + templateName);
  else if (nifPath.empty() || collisionPath.empty())
    result = ADD_COLLISION_MISSING_PATH;
  // Only the low 16 bits of the result count.
  const uint16_t code = static_cast<uint16_t>(result);
  // The engine logs nothing for an empty path: say which field it was.
  if (code == ADD_COLLISION_MISSING_PATH) {
    // Both fields can be reported when both are empty.
    if (nifPath.empty())
      logMessage(LOG_COLOUR_RED,
                 "The Nif-File field is empty: name the mesh NIF that receives the collision.");
    if (collisionPath.empty())
      logMessage(LOG_COLOUR_RED,
                 "The Collision-File field is empty: name the NIF or OBJ file the collision is made from.");
  }
  // Logged whenever the template field is empty, whatever code the result holds.
  if (templateName.empty()) logMessage(LOG_COLOUR_RED, "No template is chosen: " + noTemplateReason());
  if (code != 0)
    logMessage(LOG_COLOUR_RED, "Ostravelinde returned code: " + std::to_string(code));
  else
    logMessage(LOG_COLOUR_RED, "Nif converted successfully");
  // Ends each conversion's block in the log.
  logMessage(LOG_COLOUR_GREEN, "- - - - - - - - - -");
}

void CTessovarinDlg::OnSaveSettings() {
  if (!m_ui) return;
  DialogServices& ui = *m_ui;
  // Read from the controls so that typed values are saved too.
  nifPath = ui.controlText(Id::kNifPath);
  collisionPath = ui.controlText(Id::kCollisionPath);
  templateName = ui.controlText(Id::kTemplateList);

  bool defaulted = false;
  // With nothing selected, DEFAULT_MATERIAL_CODE is saved.
  m_settings.CollMaterial = static_cast<int32_t>(selectedMaterialCode(defaulted));
  m_settings.MatHandling =
      ui.getCheckedRadioButton(Id::kMaterialSingle, Id::kMaterialPerShape) - Id::kMaterialSingle;
  m_settings.CollTypeHandling =
      ui.getCheckedRadioButton(Id::kSourceCollisionData, Id::kSourceMeshData) - Id::kSourceCollisionData;
  m_settings.LastTemplate = templateName;
  m_settings.LastTexture.clear();
  // "C:/m/x.nif" gives "C:/m/", the folder where browseFile starts next time.
  m_settings.DirDestination = folderOf(nifPath);
  m_settings.DirCollision = folderOf(collisionPath);

  // With no settings path nothing is written and nothing is logged.
  if (!m_settings.configPath.empty() && !m_settings.writeConfig(m_settings.configPath))
    logMessage(LOG_COLOUR_RED, "Could not write the settings file '" + m_settings.configPath + "'.");
}

void CTessovarinDlg::OnReloadDirectories() {
  if (!m_ui) return;
  logMessage(LOG_COLOUR_GREEN, "scanning directories...");

  if (ComboModel* templates = m_ui->comboBox(Id::kTemplateList)) {
    templates->resetContent();
    std::set<std::string> names;
    parseDir(m_settings.PathTemplate, names, false);
    if (!names.empty()) {
      addTemplateNames(names);
      // Selects the remembered template; when it is not found, nothing is shown, and the first
      // entry is taken instead.
      templates->selectString(-1, m_settings.LastTemplate);
      if (templates->shownText().empty()) templates->setCurSel(0);
      // Keeps LastTemplate equal to what the list shows after the scan.
      m_settings.LastTemplate = templates->shownText();
    }
  }

  m_catalogue.initializeMaterialMap(m_settings.PathNifXML, m_settings);
  if (ComboModel* materials = m_ui->comboBox(Id::kMaterialList)) {
    // Each scan inserts a new copy of the catalogue above the entries of earlier scans.
    int position = 0;
    int matching = -1;
    // Entries go to positions 0, 1, ... in the catalogue's order, each carrying its material code
    // as item data.
    for (const auto& [name, material] : m_catalogue.getMaterials()) {
      materials->insertString(position, material.displayText);
      materials->setItemData(position, material.materialCode);
      // When several entries share the saved code, the last of them is selected.
      if (material.materialCode == static_cast<uint32_t>(m_settings.CollMaterial)) matching = position;
      ++position;
    }
    // No match selects the first entry of this scan.
    materials->setCurSel(matching >= 0 ? matching : 0);
  }
  const std::vector<std::string>& messages = m_catalogue.getMessages();
  for (std::size_t i = 0; i < messages.size(); ++i) {
    // Each catalogue message goes to the log in green, in its order.
    logMessage(LOG_COLOUR_GREEN, messages[i]);
    // The scan's first line tells only that '' could not be opened: say what that means.
    if (i == 0 && m_settings.PathNifXML.empty()) logMessage(LOG_COLOUR_YELLOW, noNifXmlHint());
  }
  logMessage(LOG_COLOUR_GREEN, "scan done.");
}

}  // namespace Vennatrope
