/*
 * Tests settingsPathForExecutable. Each lowercase ".exe" in the path, including inside folder
 * names, becomes ".xml", and a path with none gets ".xml" appended, as with ".EXE" or ".ex". The
 * settings path never equals the executable.
 */
#include <gtest/gtest.h>

#include "settings/SettingsPath.h"

namespace {

TEST(SettingsPath, ReplacesEveryExeOrAppendsXml) {
  struct Case {
    const char* executable;
    const char* settings;
  };
  const Case cases[] = {
      {"C:\\Tools\\Tessovarin.exe", "C:\\Tools\\Tessovarin.xml"},
      {"C:\\a.exe.d\\Tessovarin.exe", "C:\\a.xml.d\\Tessovarin.xml"},
      {"/opt/a.exe.exe", "/opt/a.xml.xml"},
      {"/opt/tess/tessovarin", "/opt/tess/tessovarin.xml"},
      {"/opt/tess/TESSOVARIN.EXE", "/opt/tess/TESSOVARIN.EXE.xml"},
      {"/opt/.exe.exe", "/opt/.xml.xml"},
      {"/opt/tess.ex", "/opt/tess.ex.xml"},
  };
  for (const Case& c : cases) {
    const std::string result = Vennatrope::settingsPathForExecutable(c.executable);
    EXPECT_EQ(result, c.settings) << c.executable;
    EXPECT_NE(result, c.executable) << "settings would overwrite the executable";
  }
}

}  // namespace
