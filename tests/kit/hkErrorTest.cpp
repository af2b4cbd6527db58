/*
 * Routes reports through hkBaseSystem into collect, which appends each formatted line to g_lines.
 * The fixture clears g_lines and calls init before each test and quit after it. The tests fix the
 * line format (location, hex id, level, text, newline), enabling and disabling by id, the length
 * limits of a report and of hkErrStream, and that nothing is delivered after quit.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kit/hkBaseSystem.h"
#include "kit/hkError.h"

namespace {

std::vector<std::string> g_lines;

// Output hook handed to hkBaseSystem::init. It keeps each line and returns 0.
int collect(const char* text, void*) {
  g_lines.push_back(text);
  return 0;
}

class hkErrorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_lines.clear();
    MemoryStartupSettings settings;
    hkBaseSystem::init(hkMemoryInitUtil::initDefault(settings), collect);
  }
  void TearDown() override { hkBaseSystem::quit(); }
};

TEST_F(hkErrorTest, FormatsLevelsIdsAndLocations) {
  HK_WARN_AT(0xABBA751E, ".\\Util\\Welding\\hkpMeshWeldingUtility", 440,
             "between " << 7u << " and " << 4294967295u << ".");
  // An id of -1 appears as 0xFFFFFFFF. Floats print with six decimals, so 1.25f becomes 1.250000.
  HK_REPORT_AT(hkError::MESSAGE_REPORT, -1, "hkpCompressedMeshShapeBuilder", 1046,
               "ratio: " << 1.25f << ", " << 0.75f);
  hkError::report(hkError::MESSAGE_ERROR, 3, "plain", nullptr, 0);
  ASSERT_EQ(g_lines.size(), 3u);
  EXPECT_EQ(
      g_lines[0],
      ".\\Util\\Welding\\hkpMeshWeldingUtility(440): [0xABBA751E] Warning : between 7 and 4294967295.\n");
  EXPECT_EQ(g_lines[1],
            "hkpCompressedMeshShapeBuilder(1046): [0xFFFFFFFF] Report : ratio: 1.250000, 0.750000\n");
  EXPECT_EQ(g_lines[2], "plain\n");
}

TEST_F(hkErrorTest, DisabledIdIsSilentUntilSwitchedBackOn) {
  hkError::setEnabled(0x7DD65995, false);
  // The disabled id is dropped while another id still reaches collect, so exactly two lines
  // arrive.
  HK_WARN(0x7DD65995, "hidden");
  EXPECT_FALSE(hkError::isEnabled(0x7DD65995));
  HK_WARN(0x12345678, "other ids still report");
  hkError::setEnabled(0x7DD65995, true);
  HK_WARN(0x7DD65995, "shown");
  ASSERT_EQ(g_lines.size(), 2u);
  EXPECT_NE(g_lines[0].find("other ids"), std::string::npos);
  EXPECT_NE(g_lines[1].find("shown"), std::string::npos);
}

TEST_F(hkErrorTest, LongTextsAreCut) {
  std::string longText(5000, 'x');
  hkError::report(hkError::MESSAGE_WARNING, 1, longText.c_str(), "f", 1);
  ASSERT_EQ(g_lines.size(), 1u);
  // A 5000-character text yields a 2047-character line, so the report is cut to a fixed limit.
  EXPECT_EQ(g_lines[0].size(), 2047u);
  hkErrStream s;
  s << longText.c_str() << 5;
  // hkErrStream stops at 511 characters, so the trailing 5 never appears.
  EXPECT_EQ(s.length(), 511);
}

TEST(hkBaseSystem, NoReportsReachAnythingAfterQuit) {
  g_lines.clear();
  // init is called with a null first argument. After quit, a warning reaches no output hook.
  hkBaseSystem::init(nullptr, collect);
  hkBaseSystem::quit();
  HK_WARN(1, "dropped");
  EXPECT_TRUE(g_lines.empty());
  // The default solver buffer size of MemoryStartupSettings is pinned at 500000.
  EXPECT_EQ(MemoryStartupSettings().m_solverBufferSize, 500000);
}

}  // namespace
