// Starts the toolkit once for all real-window tests; the display comes from xvfb-run.
#include <gtest/gtest.h>
#include <wx/string.h>

#include <cstdio>

#include "ui/WxApplication.h"

namespace {

int toolkitAssertions = 0;

// A toolkit assertion would open a dialog of its own; here it fails the test that caused it.
void failOnToolkitAssertion(const wxString& file, int line, const wxString& function,
                            const wxString& condition, const wxString& message) {
  ++toolkitAssertions;
  ADD_FAILURE_AT(file.utf8_str().data(), line)
      << "toolkit assertion in " << function.utf8_str().data() << ": " << condition.utf8_str().data() << " "
      << message.utf8_str().data();
}

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  wxSetAssertHandler(failOnToolkitAssertion);
  int result = 0;
  {
    Vennatrope::WxApplication application(argc, argv);
    if (!application.ok()) {
      std::fprintf(stderr, "the toolkit could not start: no display?\n");
      return 1;
    }
    result = RUN_ALL_TESTS();
  }
  // Assertions outside any test, such as at shutdown, fail the run as well.
  if (toolkitAssertions > 0) {
    std::fprintf(stderr, "%d toolkit assertion(s)\n", toolkitAssertions);
    return 1;
  }
  return result;
}
