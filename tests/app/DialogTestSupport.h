// What the main-window tests share: a prepared folder, the window on fake services, and an engine
// that records what a conversion hands it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "FakeDialogServices.h"
#include "TempDir.h"
#include "app/CTessovarinDlg.h"
#include "app/TessovarinResources.h"
#include "engine/NifCollisionUtility.h"

namespace Vennatrope {
namespace test {

namespace Id = TessovarinIds;

inline std::string fixturePath(const std::string& name) {
  return std::string(TESS_APP_FIXTURES) + "/" + name;
}

// One shown log line: its text without the line end, and its colour.
struct Shown {
  std::string text;
  Rgb colour;
  friend bool operator==(const Shown& a, const Shown& b) { return a.text == b.text && a.colour == b.colour; }
};

inline std::ostream& operator<<(std::ostream& os, const Shown& s) {
  return os << "{\"" << s.text << "\", " << int(s.colour.red) << "," << int(s.colour.green) << ","
            << int(s.colour.blue) << "}";
}

constexpr Rgb kGreen{0, 208, 0};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kDarkGreen{0, 96, 0};

// What the fixture material description gives: the list texts in order and their codes.
inline const std::vector<std::string> kMaterialTexts = {"Barrel", "Dirt", "Stone", "Stone Stairs", "Wood"};
inline const std::vector<uint32_t> kMaterialCodes = {732141076u, 3106094762u, 3741512247u, 131151687u,
                                                     500811281u};
inline const Shown kSeparator{"- - - - - - - - - -", kGreen};

// Every append of the pane as a line; each log call appends once.
inline std::vector<Shown> shownLines(const FakeLogPane* pane) {
  std::vector<Shown> lines;
  if (!pane) return lines;
  for (const FakeLogPane::Run& run : pane->runs()) {
    std::string text = run.text;
    if (text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0) text.resize(text.size() - 2);
    lines.push_back({text, run.colour});
  }
  return lines;
}

// The catalogue lines a scan of the nif.xml fixture logs.
inline std::vector<Shown> fixtureScanLines(const std::string& path) {
  return {{"Opening '" + path + "': OK", kGreen},
          {"added: SKY_HAV_MAT_STONE_STAIRS => 'Stone Stairs'", kDarkGreen},
          {"added: SKY_HAV_MAT_WOOD => 'Wood'", kDarkGreen},
          {"added: SKY_HAV_MAT_BARREL => 'Barrel'", kDarkGreen},
          {"added: SKY_HAV_MAT_DIRT => 'Dirt'", kDarkGreen},
          {"added: SKY_HAV_MAT_STONE => 'Stone'", kDarkGreen},
          {"materials found: 5", kGreen}};
}

// The log of a directory scan over the fixture material description.
inline std::vector<Shown> scanLines(const std::string& nifXml) {
  std::vector<Shown> lines{{"scanning directories...", kGreen}};
  for (const Shown& line : fixtureScanLines(nifXml)) lines.push_back(line);
  lines.push_back({"scan done.", kGreen});
  return lines;
}

// What a conversion handed the engine, read when its conversion entry is called.
struct EngineCall {
  std::string source, destination, templ, skyrimPath;
  int32_t collType = -1;
  int32_t matHandling = -1;
  MaterialMap map;
  LogCallback callback = nullptr;
};

// Records each conversion and runs `during` inside it, as the user's actions while it runs.
class RecordingEngine : public NifCollisionUtility {
 public:
  RecordingEngine(std::vector<EngineCall>& calls, int32_t result, const std::function<void()>& during)
      : m_calls(calls), m_result(result), m_during(during) {}
  int32_t addCollision(std::string source, std::string destination, std::string templ) override {
    m_calls.push_back({source, destination, templ, getSkyrimPath(), getCollTypeHandling(),
                       getMaterialHandling(), getMaterialMap(), getLogCallback()});
    logMessage(LOG_TYPE_INFO, "engine at work");
    if (m_during) m_during();
    return m_result;
  }

 private:
  std::vector<EngineCall>& m_calls;
  int32_t m_result;
  const std::function<void()>& m_during;
};

// The main window with a recording engine, or the real one when `realEngine` is set.
class TestDialog : public CTessovarinDlg {
 public:
  TestDialog(Configuration& settings, VennatMaterialList& catalogue) : CTessovarinDlg(settings, catalogue) {}
  std::vector<EngineCall> calls;
  int32_t engineResult = 0;
  bool realEngine = false;
  std::function<void()> duringConversion;

 protected:
  std::unique_ptr<NifCollisionUtility> createEngine() override {
    if (realEngine) return CTessovarinDlg::createEngine();
    return std::make_unique<RecordingEngine>(calls, engineResult, duringConversion);
  }
};

// A temporary folder with the nif.xml fixture and a template folder, settings pointing at them,
// and the main window on fake services.
class DialogTest : public ::testing::Test {
 protected:
  DialogTest() : m_dir("dialog"), m_dialog(m_settings, m_catalogue) {
    std::filesystem::copy_file(fixturePath("nif.xml"), nifXml());
    std::filesystem::create_directories(templates());
    for (const char* name : {"rock.nif", "Barrel.nif", "notes.txt", "anvil.nif.bak"})
      tess_test::writeFile(templates() + "/" + name, "x");
    std::filesystem::create_directories(templates() + "/sub.nif");
    m_settings.PathNifXML = nifXml();
    m_settings.PathTemplate = templates();
    m_settings.PathSkyrim = "/games/skyrim";
  }

  std::string nifXml() const { return m_dir.file("nif.xml"); }
  std::string templates() const { return m_dir.file("templates"); }

  // Opens the window, plays the actions and closes it; the controls stay for inspection.
  void run(const std::vector<std::function<void()>>& actions = {}) {
    for (const auto& action : actions) m_ui.queueAction(action);
    m_dialog.doModal(m_ui);
  }

  std::vector<Shown> log() { return shownLines(m_ui.fakeLogPane(Id::kLog)); }
  // Log lines from the `from`-th on.
  std::vector<Shown> logFrom(size_t from) {
    const std::vector<Shown> all = log();
    return from < all.size() ? std::vector<Shown>(all.begin() + from, all.end()) : std::vector<Shown>();
  }
  ComboModel& combo(int id) { return *m_ui.comboBox(id); }
  std::vector<std::string> entries(int id) {
    std::vector<std::string> texts;
    for (int i = 0; i < combo(id).count(); ++i) texts.push_back(combo(id).text(i));
    return texts;
  }

  tess_test::TempDir m_dir;
  Configuration m_settings;
  VennatMaterialList m_catalogue;
  FakeDialogServices m_ui;
  TestDialog m_dialog;
};

}  // namespace test
}  // namespace Vennatrope
