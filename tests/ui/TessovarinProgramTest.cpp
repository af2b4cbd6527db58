// The program as users run it: a copy of the real executable in a folder of its own, with a prepared
// settings file beside it, used through its window by the preloaded driver.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wx/image.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "SharedFiles.h"
#include "TempDir.h"
#include "WindowDump.h"
#include "app/Rgb.h"
#include "nif/Nif.h"
#include "settings/Configuration.h"

extern char** environ;

namespace Vennatrope {
namespace {

namespace fs = std::filesystem;

// The sanitizer runtime must come before the driver in the preload list of a sanitizer build.
std::string sanitizerRuntime() {
  std::ifstream maps("/proc/self/maps");
  std::string line;
  while (std::getline(maps, line)) {
    const size_t at = line.find('/');
    if (at != std::string::npos && line.find("/libasan.so") != std::string::npos) return line.substr(at);
  }
  return std::string();
}

// Runs `program` with the extra environment; kills it after `seconds`. Returns its exit status,
// -1 when it did not end normally.
int runProgram(const std::string& program, const std::vector<std::string>& extraEnvironment, int seconds) {
  std::vector<std::string> environment(extraEnvironment);
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    const std::string name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const std::string& extra : extraEnvironment)
      replaced |= extra.compare(0, name.size() + 1, name + "=") == 0;
    if (!replaced) environment.push_back(entry);
  }
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);
  std::string path = program;
  char* argv[] = {path.data(), nullptr};

  pid_t pid = 0;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the program did not end in " << seconds << " s";
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The driver's report: "key: value" lines; keys may repeat.
std::multimap<std::string, std::string> readReport(const std::string& path) {
  std::multimap<std::string, std::string> report;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t colon = line.find(": ");
    if (colon != std::string::npos) report.emplace(line.substr(0, colon), line.substr(colon + 2));
  }
  return report;
}

std::string value(const std::multimap<std::string, std::string>& report, const std::string& key) {
  const auto it = report.find(key);
  return it == report.end() ? "<missing>" : it->second;
}

std::vector<std::string> values(const std::multimap<std::string, std::string>& report,
                                const std::string& key) {
  std::vector<std::string> all;
  for (auto [it, end] = report.equal_range(key); it != end; ++it) all.push_back(it->second);
  return all;
}

// "x y width height" as the driver writes a screen rectangle.
wxRect rectFrom(const std::string& text) {
  wxRect r;
  std::istringstream(text) >> r.x >> r.y >> r.width >> r.height;
  return r;
}

TEST(TessovarinProgram, ConvertsAMeshThroughItsWindow) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  tess_test::TempDir dir("program");
  const std::string bin = dir.file("bin"), templates = dir.file("templates"), meshes = dir.file("meshes");
  for (const std::string& folder : {bin, templates, meshes}) fs::create_directories(folder);
  const std::string program = bin + "/tessovarin";
  fs::copy_file(TESS_PROGRAM, program);
  const std::string mesh = meshes + "/driftwood.nif";
  fs::copy_file(tess_test::sharedPath("nif/samples/le-cms/cf__Frost_CoastDriftwood01.nif"), mesh);
  fs::permissions(mesh, fs::perms::owner_write, fs::perm_options::add);
  fs::copy_file(tess_test::sharedPath("nif/samples/le-cms/cf__Camp_LargeLeatherTent_ExtraCollision.nif"),
                templates + "/tent.nif");
  tess_test::writeFile(templates + "/readme.txt", "not a template");
  const std::string source = dir.file("box.obj");
  fs::copy_file(std::string(TESS_APP_FIXTURES) + "/box.obj", source);
  fs::copy_file(std::string(TESS_APP_FIXTURES) + "/nif.xml", dir.file("nif.xml"));
  const std::string before = tess_test::readFile(mesh);

  // The program reads its settings from its own path with ".xml" added.
  const std::string settingsFile = program + ".xml";
  {
    Configuration settings;
    settings.PathNifXML = dir.file("nif.xml");
    settings.PathTemplate = templates;
    settings.PathSkyrim = dir.file("skyrim");
    settings.DirDestination = meshes + "/";
    settings.DirCollision = dir.path().string() + "/";
    ASSERT_TRUE(settings.writeConfig(settingsFile));
  }
  const std::string settingsText = tess_test::readFile(settingsFile);

  const std::string report = dir.file("report.txt"), shot = dir.file("window.xwd");
  std::string preload = TESS_DRIVER;
  const std::string runtime = sanitizerRuntime();
  if (!runtime.empty()) preload = runtime + ":" + preload;
  const int status =
      runProgram(program,
                 {"LD_PRELOAD=" + preload, "TESS_DRIVE_REPORT=" + report, "TESS_DRIVE_MESH=" + mesh,
                  "TESS_DRIVE_SOURCE=" + source, "TESS_DRIVE_TEMPLATE=tent.nif",
                  "TESS_DRIVE_SCREENSHOT=" + shot, "GSETTINGS_BACKEND=memory"},
                 180);
  EXPECT_EQ(status, 0);

  const auto r = readReport(report);
  ASSERT_FALSE(r.empty()) << "the driver wrote no report";
  EXPECT_EQ(value(r, "timeout"), "<missing>");
  EXPECT_EQ(value(r, "title"), "Tessovarin  v0.1.55.0595");
  EXPECT_EQ(value(r, "start convert enabled"), "no");
  EXPECT_EQ(value(r, "start template"), "tent.nif");
  // The choosers opened where the settings point and with the filters of their buttons.
  EXPECT_EQ(values(r, "chooser"),
            (std::vector<std::string>{
                "Nif Files (*.nif)|*.nif in " + meshes,
                "Nif Files (*.nif)|*.nif|Object Files (*.obj)|*.obj in " + dir.path().string()}));
  EXPECT_EQ(value(r, "ready mesh"), mesh);
  EXPECT_EQ(value(r, "ready source"), source);
  EXPECT_EQ(value(r, "ready convert enabled"), "yes");
  EXPECT_EQ(value(r, "not clickable"), "<missing>");
  EXPECT_EQ(value(r, "unexpected window"), "<missing>");

  const std::vector<std::string> log = values(r, "log");
  ASSERT_GE(log.size(), 4u);
  EXPECT_EQ(log.front(), "0,208,0 scanning directories...");
  EXPECT_EQ(log.back(), "0,208,0 - - - - - - - - - -");
  EXPECT_EQ(log[log.size() - 2], "255,0,0 Nif converted successfully");

  // The mesh was rewritten with the box as its collision, in the chosen material.
  EXPECT_TRUE(tess_test::readFile(mesh) != before) << "the mesh was not rewritten";
  nif::Ref<nif::NiAVObject> root = nif::DynamicCast<nif::NiAVObject>(nif::ReadNifTree(mesh));
  ASSERT_TRUE(root);
  auto collision = nif::DynamicCast<nif::bhkCollisionObject>(root->GetCollisionObject());
  ASSERT_TRUE(collision);
  auto body = nif::DynamicCast<nif::bhkRigidBody>(collision->GetBody());
  ASSERT_TRUE(body);
  auto mopp = nif::DynamicCast<nif::bhkMoppBvTreeShape>(body->GetShape());
  ASSERT_TRUE(mopp);
  EXPECT_FALSE(mopp->GetMoppCode().empty());
  auto shape = nif::DynamicCast<nif::bhkCompressedMeshShape>(mopp->GetShape());
  ASSERT_TRUE(shape);
  auto data = shape->GetData();
  ASSERT_TRUE(data);
  ASSERT_EQ(data->GetChunkMaterials().size(), 1u);
  EXPECT_EQ(data->GetChunkMaterials()[0].skyrimMaterial, 3741512247u);
  EXPECT_FALSE(data->GetChunks().empty());

  // The settings were read at start, so nothing was written at exit.
  EXPECT_EQ(tess_test::readFile(settingsFile), settingsText);

  // "Reload Directories" from the right-click menu reached the dialog: the material list holds the
  // catalogue twice.
  EXPECT_EQ(values(r, "menu item"), (std::vector<std::string>{"Reload Directories", "Save Settings"}));
  const int materials = std::atoi(value(r, "menu materials before").c_str());
  EXPECT_GT(materials, 0);
  EXPECT_EQ(value(r, "menu materials after"), std::to_string(2 * materials));
  EXPECT_EQ(value(r, "menu last log line"), "scan done.");
  EXPECT_EQ(values(r, "assertion"), std::vector<std::string>{});

  // The conversion's first log line was on the screen before the conversion returned: in the dump
  // taken as the next line was written, the line's place shows text in the line's colour, and it
  // looked different in the dump taken as the line itself was written.
  const std::vector<std::string> shots = values(r, "conversion shot");
  ASSERT_EQ(shots.size(), 2u);
  EXPECT_EQ(value(r, "conversion line").rfind("CollSource:", 0), 0u) << value(r, "conversion line");
  WindowDump written, next;
  ASSERT_TRUE(readXwd(shots[0], written));
  ASSERT_TRUE(readXwd(shots[1], next));
  const wxRect line = rectFrom(value(r, "conversion line rect")).Intersect(rectFrom(value(r, "log rect")));
  const std::vector<Rgb> lineWritten = pixelsIn(written, line), after = pixelsIn(next, line);
  ASSERT_FALSE(after.empty()) << value(r, "conversion line rect");
  EXPECT_TRUE(lineWritten != after) << "the log did not change on the screen during the conversion";
  EXPECT_GE(std::count(after.begin(), after.end(), Rgb{0, 208, 0}), 20) << "no green text where the line is";

  // Once the window has settled, after the conversion and after "Reload Directories", the log's last
  // line is on the screen once: no copy of it stays where it was drawn before the view scrolled.
  const std::pair<std::string, std::string> settled[] = {{"converted", "- - - - - - - - - -"},
                                                         {"reloaded", "scan done."}};
  for (const auto& [when, lastLine] : settled) {
    SCOPED_TRACE(when);
    EXPECT_EQ(value(r, when + " last line"), lastLine);
    WindowDump dump;
    ASSERT_TRUE(readXwd(value(r, when + " shot"), dump));
    const wxRect text = logTextArea(rectFrom(value(r, when + " log client rect")));
    const wxRect last = rectFrom(value(r, when + " last line rect")).Intersect(text);
    EXPECT_EQ(timesShown(dump, last, text), 1) << value(r, when + " last line rect");
  }

  EXPECT_EQ(value(r, "screenshot"), "taken");
  const std::string picture = std::string(TESS_SCREENSHOT_DIR) + "/tessovarin-window.png";
  EXPECT_TRUE(xwdToPng(shot, picture)) << "no picture of the window";
}

}  // namespace
}  // namespace Vennatrope
