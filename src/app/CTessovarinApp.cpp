#include "app/CTessovarinApp.h"

#include <cstdio>

#include "app/CTessovarinDlg.h"
#include "app/DialogServices.h"
#include "app/SelectFileDialog.h"
#include "kit/hkBaseSystem.h"
#include "settings/SettingsPath.h"

namespace Vennatrope {

namespace {

// Asks for a path the settings lack; a cancelled question leaves it empty. True when it asked.
bool askWhenEmpty(DialogServices& ui, std::string& setting, const char* filter, const char* extension,
                  bool folder, const char* title) {
  if (!setting.empty()) return false;
  setting = selectFileDialog(ui.fileChooser(), "", filter, extension, false, folder, title);
  return true;
}

}  // namespace

int reportKitError(const char* text, void* /*object*/) {
  std::printf("%s", text);
  return 0;
}

CTessovarinApp::CTessovarinApp(CTessovarinDlg& dialog, Configuration& settings, VennatMaterialList& catalogue)
    : m_dialog(dialog), m_settings(settings), m_catalogue(catalogue) {}

int CTessovarinApp::run(DialogServices& services) {
  m_ui = &services;
  const int status = services.runApplication([this] { return InitInstance(); });
  m_ui = nullptr;
  return status;
}

bool CTessovarinApp::InitInstance() {
  if (!m_ui) return false;
  DialogServices& ui = *m_ui;

  // Without the program's own path there is no place for the settings: they are then neither read
  // nor written.
  const std::string program = ui.moduleFileName();
  m_settings.readConfig(program.empty() ? std::string() : settingsPathForExecutable(program));

  MemoryStartupSettings memorySettings;
  memorySettings.m_solverBufferSize = 500000;
  hkMemoryRouter* router = hkMemoryInitUtil::initDefault(memorySettings);
  hkBaseSystem::init(router, reportKitError, nullptr);

  bool asked = askWhenEmpty(ui, m_settings.PathNifXML, "Nif-XML (nif.xml)|nif.xml||", "xml", false,
                            "Please select Nif.xml file");
  // The window scans again when it opens and shows the messages of that scan.
  m_catalogue.initializeMaterialMap(m_settings.PathNifXML, m_settings);
  asked |= askWhenEmpty(ui, m_settings.PathTemplate, "*.nif (*.nif)|*.nif||", "nif", true,
                        "Please select template directory");
  asked |= askWhenEmpty(ui, m_settings.PathSkyrim, "TESV.exe (TESV.exe)|TESV.exe||", "exe", true,
                        "Please select SKYRIM directory");
  // Answers given on a later start (one whose settings file was read) would otherwise be lost
  // unless the user found "Save Settings".
  if (asked) m_settings.writeAtExit();

  m_dialog.doModal(ui);

  hkBaseSystem::quit();
  return false;
}

}  // namespace Vennatrope
