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

// A bumpy grid of 2 * n * n triangles as OBJ text, one grid step 70 NIF units (about one physics
// unit): big enough that converting it takes a while.
void writeBumpyGridObj(const std::string& path, int n) {
  std::ofstream out(path);
  for (int y = 0; y <= n; ++y)
    for (int x = 0; x <= n; ++x)
      out << "v " << 70 * x << ' ' << 70 * y << ' ' << 35 * ((x * 7 + y * 13) % 5) << '\n';
  for (int y = 0; y < n; ++y)
    for (int x = 0; x < n; ++x) {
      const int a = y * (n + 1) + x + 1, b = a + 1, c = a + n + 1, d = c + 1;
      out << "f " << a << ' ' << b << ' ' << d << "\nf " << a << ' ' << d << ' ' << c << '\n';
    }
}

// A copy of the program in a folder of its own with its settings beside it, a mesh and a template
// from the shared samples and a nif.xml; runs the program with the driver preloaded.
class ProgramFolder {
 public:
  ProgramFolder() : m_dir("program") {
    for (const std::string& folder : {bin(), templates(), meshes()}) fs::create_directories(folder);
    fs::copy_file(TESS_PROGRAM, program());
    fs::copy_file(tess_test::sharedPath("nif/samples/le-cms/cf__Frost_CoastDriftwood01.nif"), mesh());
    fs::permissions(mesh(), fs::perms::owner_write, fs::perm_options::add);
    fs::copy_file(tess_test::sharedPath("nif/samples/le-cms/cf__Camp_LargeLeatherTent_ExtraCollision.nif"),
                  templates() + "/tent.nif");
    tess_test::writeFile(templates() + "/readme.txt", "not a template");
    fs::copy_file(std::string(TESS_APP_FIXTURES) + "/nif.xml", file("nif.xml"));

    Configuration settings;
    settings.PathNifXML = file("nif.xml");
    settings.PathTemplate = templates();
    settings.PathSkyrim = file("skyrim");
    settings.DirDestination = meshes() + "/";
    settings.DirCollision = path() + "/";
    EXPECT_TRUE(settings.writeConfig(settingsFile()));
  }

  std::string path() const { return m_dir.path().string(); }
  std::string file(const std::string& name) const { return m_dir.file(name); }
  std::string bin() const { return file("bin"); }
  std::string templates() const { return file("templates"); }
  std::string meshes() const { return file("meshes"); }
  std::string program() const { return bin() + "/tessovarin"; }
  std::string mesh() const { return meshes() + "/driftwood.nif"; }
  // The program reads its settings from its own path with ".xml" added.
  std::string settingsFile() const { return program() + ".xml"; }
  std::string report() const { return file("report.txt"); }

  // Runs the program, driven with the collision source `source`, the template tent.nif and the
  // extra environment; returns its exit status.
  int run(const std::string& source, const std::vector<std::string>& extraEnvironment) const {
    std::string preload = TESS_DRIVER;
    const std::string runtime = sanitizerRuntime();
    if (!runtime.empty()) preload = runtime + ":" + preload;
    std::vector<std::string> environment{"LD_PRELOAD=" + preload,        "TESS_DRIVE_REPORT=" + report(),
                                         "TESS_DRIVE_MESH=" + mesh(),    "TESS_DRIVE_SOURCE=" + source,
                                         "TESS_DRIVE_TEMPLATE=tent.nif", "GSETTINGS_BACKEND=memory"};
    environment.insert(environment.end(), extraEnvironment.begin(), extraEnvironment.end());
    return runProgram(program(), environment, 180);
  }

 private:
  tess_test::TempDir m_dir;
};

TEST(TessovarinProgram, ConvertsAMeshThroughItsWindow) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  const ProgramFolder folder;
  const std::string source = folder.file("box.obj"), meshes = folder.meshes(), mesh = folder.mesh();
  fs::copy_file(std::string(TESS_APP_FIXTURES) + "/box.obj", source);
  const std::string before = tess_test::readFile(mesh);
  const std::string settingsFile = folder.settingsFile(), settingsText = tess_test::readFile(settingsFile);

  const std::string shot = folder.file("window.xwd");
  EXPECT_EQ(folder.run(source, {"TESS_DRIVE_SCREENSHOT=" + shot}), 0);

  const auto r = readReport(folder.report());
  ASSERT_FALSE(r.empty()) << "the driver wrote no report";
  EXPECT_EQ(value(r, "timeout"), "<missing>");
  EXPECT_EQ(value(r, "title"), "Tessovarin  v0.1.55.0595");
  EXPECT_EQ(value(r, "start convert enabled"), "no");
  EXPECT_EQ(value(r, "start template"), "tent.nif");
  // The choosers opened where the settings point and with the filters of their buttons.
  EXPECT_EQ(
      values(r, "chooser"),
      (std::vector<std::string>{"Nif Files (*.nif)|*.nif in " + meshes,
                                "Nif Files (*.nif)|*.nif|Object Files (*.obj)|*.obj in " + folder.path()}));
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

// Input given while a conversion runs is dropped, not taken once the conversion is over: Convert
// clicked twice during a long conversion gives one conversion, and neither a radio clicked nor
// Escape pressed meanwhile has an effect.
TEST(TessovarinProgram, TakesNoInputWhileItConverts) {
  TESS_REQUIRE_SHARED("nif/samples/le-cms");
  const ProgramFolder folder;
  const std::string source = folder.file("grid.obj");
  writeBumpyGridObj(source, 300);
  EXPECT_EQ(folder.run(source, {"TESS_DRIVE_INPUT_DURING_CONVERSION=yes"}), 0);

  const auto r = readReport(folder.report());
  ASSERT_FALSE(r.empty()) << "the driver wrote no report";
  EXPECT_EQ(value(r, "timeout"), "<missing>");
  EXPECT_EQ(value(r, "input during conversion"), "given");
  const std::vector<std::string> log = values(r, "log");
  const auto lines = [&log](const std::string& start) {
    return std::count_if(log.begin(), log.end(),
                         [&start](const std::string& line) { return line.rfind(start, 0) == 0; });
  };
  EXPECT_EQ(lines("0,208,0 CollSource:"), 1);
  EXPECT_EQ(lines("255,0,0 Nif converted successfully"), 1);
  EXPECT_EQ(lines("255,0,0 Ostravelinde returned code"), 0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.back(), "0,208,0 - - - - - - - - - -");
  EXPECT_EQ(value(r, "converted source radio"), "1012");
  // Escape did not close the window: the menu command chosen afterwards reached it.
  EXPECT_EQ(value(r, "menu last log line"), "scan done.");
  EXPECT_EQ(values(r, "assertion"), std::vector<std::string>{});
}

}  // namespace
}  // namespace Vennatrope
