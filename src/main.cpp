// The program users run: the dialog tool on the wxWidgets window system.
#include <cstdio>

#include "app/CTessovarinApp.h"
#include "app/CTessovarinDlg.h"
#include "engine/TempFileCleanup.h"

#ifdef TESS_WITH_UI
#include "ui/WxDialogServices.h"
#endif

namespace {

Vennatrope::CTessovarinDlg theDialog;
Vennatrope::CTessovarinApp theApp(theDialog);

}  // namespace

int main(int argc, char** argv) {
  // A mesh being written when the program is told to end leaves no temporary file behind.
  Vennatrope::TempFileCleanup::installSignalHandlers();
#ifdef TESS_WITH_UI
  Vennatrope::WxDialogServices services(argc, argv);
  const int status = theApp.run(services);
  if (status != 0) std::fprintf(stderr, "tessovarin: the window system could not start (no display?)\n");
  return status;
#else
  (void)argc;
  (void)argv;
  std::fprintf(stderr, "Tessovarin %s was built without its window (TESS_WITH_UI=OFF).\n", TESS_VERSION);
  return 1;
#endif
}
