#include "ui/WxApplication.h"

#include <wx/app.h>
#include <wx/init.h>

namespace Vennatrope {

WxApplication::WxApplication(int argc, char** argv) {
  static char fallbackName[] = "tessovarin";
  char* programArgs[] = {argc > 0 && argv && argv[0] ? argv[0] : fallbackName, nullptr};
  int programArgc = 1;
  // Without an application object of its own the toolkit would start a console one.
  wxApp::SetInstance(new wxApp);
  m_ok = wxEntryStart(programArgc, programArgs);
  if (!m_ok) return;
  if (!wxTheApp->CallOnInit()) {
    wxEntryCleanup();
    m_ok = false;
  }
}

WxApplication::~WxApplication() {
  if (!m_ok) return;
  wxTheApp->OnExit();
  wxEntryCleanup();
}

}  // namespace Vennatrope
