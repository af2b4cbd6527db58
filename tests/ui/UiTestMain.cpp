// Starts the toolkit once for all real-window tests; the display comes from xvfb-run.
#include <gtest/gtest.h>

#include <cstdio>

#include "ui/WxApplication.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  Vennatrope::WxApplication application(argc, argv);
  if (!application.ok()) {
    std::fprintf(stderr, "the toolkit could not start: no display?\n");
    return 1;
  }
  return RUN_ALL_TESTS();
}
