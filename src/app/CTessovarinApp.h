// The application: settings, kit start-up, first-run questions, catalogue scan and the main window.
#pragma once

#include "engine/VennatMaterialList.h"
#include "settings/Configuration.h"

namespace Vennatrope {

class CTessovarinDlg;
class DialogServices;

// The kit's error-report callback: prints the report text to standard output.
int reportKitError(const char* text, void* object);

class CTessovarinApp {
 public:
  explicit CTessovarinApp(CTessovarinDlg& dialog, Configuration& settings = theConfiguration,
                          VennatMaterialList& catalogue = theMaterialList);
  virtual ~CTessovarinApp() = default;
  CTessovarinApp(const CTessovarinApp&) = delete;
  CTessovarinApp& operator=(const CTessovarinApp&) = delete;

  // Starts the window system, runs InitInstance once and shuts the window system down. Returns 0,
  // or non-zero when the window system could not start.
  int run(DialogServices& services);

  // The whole interactive run; always returns false, so that no message loop follows.
  virtual bool InitInstance();

 private:
  CTessovarinDlg& m_dialog;
  Configuration& m_settings;
  VennatMaterialList& m_catalogue;
  DialogServices* m_ui = nullptr;
};

}  // namespace Vennatrope
