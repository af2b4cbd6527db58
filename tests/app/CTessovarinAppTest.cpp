/*
 * Runs the whole program on fake dialog services and checks what it asks, shows and writes to its
 * settings file. The fixture builds a temporary folder holding bin/, a templates folder with the
 * single file rock.nif, and a copy of the nif.xml fixture, and gives the program the path
 * bin/tessovarin. The settings file is therefore expected beside the program as
 * bin/tessovarin.xml. runProgram queues one action that records what the open window shows, runs
 * the app to its end, and returns that record. The tests then use the queued chooser answers and
 * the settings file's text to tell which questions were asked and whether anything was written at
 * exit.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "DialogTestSupport.h"
#include "app/CTessovarinApp.h"
#include "kit/hkBaseSystem.h"

namespace Vennatrope {
namespace test {
namespace {

// One whole run of the program on fake services, with the program's objects built and destroyed in
// their order, so that the exit-time settings write happens when the run is over.
class AppTest : public ::testing::Test {
 protected:
  // Each test gets a fresh folder. Because the template folder holds only rock.nif, a scan of it
  // lists exactly that one name, and the tests expect that name as the shown template.
  AppTest() : m_dir("app") {
    std::filesystem::create_directories(m_dir.file("bin"));
    std::filesystem::create_directories(templates());
    tess_test::writeFile(templates() + "/rock.nif", "x");
    std::filesystem::copy_file(fixturePath("nif.xml"), nifXml());
    m_ui.setModuleFileName(m_dir.file("bin/tessovarin"));
  }

  std::string nifXml() const { return m_dir.file("nif.xml"); }
  std::string templates() const { return m_dir.file("templates"); }

  // What the window showed, read while it was open.
  struct Seen {
    std::string title;
    std::vector<Shown> log;
    std::vector<std::string> templates;
    int materials = 0;
    bool kitRunning = false;
    hkErrorReportFunction report = nullptr;
    int solverBuffer = 0;
    bool settingsFileExists = false;
  };

  // The queued action runs while the window is open, so it is the only place the title, log, lists
  // and kit state can be read. Everything checked after app.run() holds only once the window has
  // closed.
  Seen runProgram() {
    Seen seen;
    {
      VennatMaterialList catalogue;
      Configuration settings;
      // Settings and catalogue are declared before the dialog and the app, so they outlive both.
      // All four are destroyed at the closing brace, before seen is returned.
      CTessovarinDlg dialog(settings, catalogue);
      CTessovarinApp app(dialog, settings, catalogue);
      m_ui.queueAction([&] {
        seen.title = m_ui.title();
        seen.log = shownLines(m_ui.fakeLogPane(Id::kLog));
        const ComboModel& list = *m_ui.comboBox(Id::kTemplateList);
        for (int i = 0; i < list.count(); ++i) seen.templates.push_back(list.text(i));
        seen.materials = m_ui.comboBox(Id::kMaterialList)->count();
        seen.kitRunning = hkBaseSystem::isInitialized();
        seen.report = hkError::getReportFunction();
        seen.solverBuffer = hkMemoryRouter::getInstance().getSolverBufferSize();
        // Read during the run, this tells a settings write made at start apart from one made at
        // exit.
        seen.settingsFileExists = std::filesystem::exists(m_settingsFile);
      });
      EXPECT_EQ(app.run(m_ui), 0);
      EXPECT_FALSE(hkBaseSystem::isInitialized()) << "the kit is shut down after the window";
      // The app sets configPath from the module file name given to m_ui, so this checks the path
      // derivation on every run.
      EXPECT_EQ(settings.configPath, m_settingsFile);
    }
    return seen;
  }

  // m_dir must stay declared before m_settingsFile. Members are initialised in declaration order,
  // and m_settingsFile's initialiser calls m_dir.file.
  tess_test::TempDir m_dir;
  FakeDialogServices m_ui;
  std::string m_settingsFile = m_dir.file("bin/tessovarin.xml");
};

// The three answers are taken in the order the questions come. The "/SelectedFolder" ending of the
// two folder answers is dropped: the written paths are templates() and the skyrim folder itself.
TEST_F(AppTest, FirstRunAsksForThePathsInOrderAndWritesTheAnswersAtExit) {
  m_ui.fakeChooser().confirmNext(nifXml());
  m_ui.fakeChooser().confirmNext(templates() + "/SelectedFolder");
  m_ui.fakeChooser().confirmNext(m_dir.file("skyrim/SelectedFolder"));
  const Seen seen = runProgram();

  struct Question {
    std::string title, filter, extension;
    bool folder;
  };
  const Question questions[] = {
      {"Please select Nif.xml file", "Nif-XML (nif.xml)|nif.xml||", "xml", false},
      {"Please select template directory", "*.nif (*.nif)|*.nif||", "", true},
      {"Please select SKYRIM directory", "TESV.exe (TESV.exe)|TESV.exe||", "", true},
  };
  // The fake chooser keeps every request across runs, so the counts in these tests accumulate.
  const std::vector<ChooserRequest>& asked = m_ui.fakeChooser().requests();
  ASSERT_EQ(asked.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(questions[i].title);
    EXPECT_EQ(asked[i].title, questions[i].title);
    EXPECT_EQ(asked[i].filter, questions[i].filter);
    EXPECT_EQ(asked[i].defaultExtension, questions[i].extension);
    EXPECT_EQ(asked[i].folderMode, questions[i].folder);
    EXPECT_FALSE(asked[i].save);
    EXPECT_EQ(asked[i].initialFolder, ".");
  }

  EXPECT_EQ(seen.title, "Tessovarin  v0.1.55.0595");
  EXPECT_EQ(seen.templates, std::vector<std::string>{"rock.nif"});
  EXPECT_EQ(seen.materials, 5);
  EXPECT_TRUE(seen.kitRunning);
  EXPECT_EQ(seen.report, &reportKitError);
  EXPECT_EQ(seen.solverBuffer, 500000);
  // At the moment the window is open, a first run has not yet created the file.
  EXPECT_FALSE(seen.settingsFileExists) << "a first run writes its settings only at exit";

  // Read back after the run, this shows what the exit-time write stored. LastTemplate is rock.nif,
  // the only listed template.
  Configuration written;
  ASSERT_TRUE(written.readConfig(m_settingsFile));
  EXPECT_EQ(written.PathNifXML, nifXml());
  EXPECT_EQ(written.PathTemplate, templates());
  EXPECT_EQ(written.PathSkyrim, m_dir.file("skyrim"));
  EXPECT_EQ(written.LastTemplate, "rock.nif");
}

// No answer is queued, so all three questions go unanswered and every path stays empty.
TEST_F(AppTest, CancelledQuestionsStillOpenTheWindowAndComeAgainNextTime) {
  const Seen seen = runProgram();
  EXPECT_EQ(m_ui.fakeChooser().requests().size(), 3u);
  EXPECT_TRUE(seen.templates.empty());
  EXPECT_EQ(seen.materials, 0);
  // The failed scan of no file says what it means and how to choose one.
  EXPECT_EQ(seen.log, (std::vector<Shown>{
                          {"scanning directories...", kGreen},
                          {"Opening '': FAILED", kRed},
                          {"No nif.xml is chosen, so the material list stays empty. Start Tessovarin again "
                           "and choose the nif.xml file when it asks for it, or, with Tessovarin closed, "
                           "write its path into PathNifXML in the settings file '" +
                               m_settingsFile + "'.",
                           kYellow},
                          {"materials found: 0", kYellow},
                          {"scan done.", kGreen}}));

  // The empty answers are still written, so the file exists and reads back with three empty paths.
  Configuration written;
  ASSERT_TRUE(written.readConfig(m_settingsFile));
  EXPECT_EQ(written.PathNifXML, "");
  EXPECT_EQ(written.PathTemplate, "");
  EXPECT_EQ(written.PathSkyrim, "");

  // The empty answers bring the questions back.
  const size_t before = m_ui.fakeChooser().requests().size();
  // The same m_ui is reused, so a second run that asks all three again adds 3 to the count.
  runProgram();
  EXPECT_EQ(m_ui.fakeChooser().requests().size(), before + 3);
}

TEST_F(AppTest, AnAnswerGivenOnALaterStartIsWrittenAtExit) {
  // First run: the game folder question is cancelled.
  m_ui.fakeChooser().confirmNext(nifXml());
  m_ui.fakeChooser().confirmNext(templates() + "/SelectedFolder");
  m_ui.fakeChooser().cancelNext();
  // Three requests so far: the first start asked every question.
  runProgram();
  ASSERT_EQ(m_ui.fakeChooser().requests().size(), 3u);

  // Second start: the settings are read, the game folder is asked for again and answered.
  m_ui.fakeChooser().confirmNext(m_dir.file("skyrim/SelectedFolder"));
  runProgram();
  // Only one more request, so the second start asked just the question whose answer was missing.
  ASSERT_EQ(m_ui.fakeChooser().requests().size(), 4u);
  EXPECT_EQ(m_ui.fakeChooser().requests().back().title, "Please select SKYRIM directory");
  Configuration written;
  ASSERT_TRUE(written.readConfig(m_settingsFile));
  EXPECT_EQ(written.PathSkyrim, m_dir.file("skyrim"));
  EXPECT_EQ(written.PathNifXML, nifXml());
  EXPECT_EQ(written.PathTemplate, templates());

  // Third start: nothing is asked and nothing is written. The line end is not what the program
  // writes: a rewrite would show.
  const std::string text = tess_test::readFile(m_settingsFile) + "\n";
  tess_test::writeFile(m_settingsFile, text);
  runProgram();
  EXPECT_EQ(m_ui.fakeChooser().requests().size(), 4u);
  EXPECT_EQ(tess_test::readFile(m_settingsFile), text);
}

TEST_F(AppTest, AStartThatAskedWritesTheSettingsAtExitAsAFirstRunDoes) {
  Configuration lackingGameFolder;
  lackingGameFolder.PathNifXML = nifXml();
  lackingGameFolder.PathTemplate = templates();
  struct Case {
    std::string name, settingsText;
    std::vector<std::string> answers;  // empty: cancelled
    std::string nifXml, templates, skyrim;
  };
  // The second case's settings text carries PathNifXML and PathTemplate but no LastTemplate. Its
  // single "" answer cancels the game-folder question, and "rock.nif" must still reach the file.
  const Case cases[] = {
      // An empty file is read, so only the question makes the answers reach it.
      {"empty settings file",
       "",
       {nifXml(), templates() + "/SelectedFolder", m_dir.file("skyrim/SelectedFolder")},
       nifXml(),
       templates(),
       m_dir.file("skyrim")},
      // A cancelled question writes too, with what the window changed (the template it chose).
      {"game folder cancelled again", lackingGameFolder.toText(), {""}, nifXml(), templates(), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Writing the settings text before the run makes the program read it at start.
    tess_test::writeFile(m_settingsFile, c.settingsText);
    const size_t asked = m_ui.fakeChooser().requests().size();
    for (const std::string& answer : c.answers)
      answer.empty() ? m_ui.fakeChooser().cancelNext() : m_ui.fakeChooser().confirmNext(answer);
    runProgram();
    // One new request per listed answer: one question per answer in each case.
    EXPECT_EQ(m_ui.fakeChooser().requests().size(), asked + c.answers.size());

    Configuration written;
    ASSERT_TRUE(written.readConfig(m_settingsFile));
    EXPECT_EQ(written.PathNifXML, c.nifXml);
    EXPECT_EQ(written.PathTemplate, c.templates);
    EXPECT_EQ(written.PathSkyrim, c.skyrim);
    EXPECT_EQ(written.LastTemplate, "rock.nif");
  }
}

TEST_F(AppTest, LaterRunsReadTheSettingsBesideTheProgramAndWriteNothingAtExit) {
  struct Case {
    std::string program, settings;
  };
  // In the second case ".exe" occurs in the folder name and the file name. Both become ".xml".
  const Case cases[] = {
      {"bin/tessovarin", "bin/tessovarin.xml"},
      // Every ".exe" of the path is replaced.
      {"a.exe.d/Tessovarin.exe", "a.xml.d/Tessovarin.xml"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    // The case's settings folder, such as a.xml.d, exists only if created here.
    std::filesystem::create_directories(std::filesystem::path(m_dir.file(c.settings)).parent_path());
    Configuration prepared;
    prepared.PathNifXML = nifXml();
    prepared.PathTemplate = templates();
    prepared.PathSkyrim = "/games/skyrim";
    // The line end is not what the program writes: a rewrite would show.
    const std::string text = prepared.toText() + "\n";
    tess_test::writeFile(m_dir.file(c.settings), text);
    m_ui.setModuleFileName(m_dir.file(c.program));
    // runProgram compares configPath with m_settingsFile, so it has to follow this case's path.
    m_settingsFile = m_dir.file(c.settings);
    const size_t asked = m_ui.fakeChooser().requests().size();

    const Seen seen = runProgram();
    EXPECT_EQ(m_ui.fakeChooser().requests().size(), asked);
    EXPECT_EQ(seen.templates, std::vector<std::string>{"rock.nif"});
    EXPECT_EQ(seen.materials, 5);
    EXPECT_EQ(tess_test::readFile(m_dir.file(c.settings)), text);
  }
}

// reportKitError returns 0 and prints the report unchanged, including the "%" in its text.
TEST(ReportKitError, PrintsTheReportToStandardOutput) {
  testing::internal::CaptureStdout();
  EXPECT_EQ(reportKitError("file.cpp(12): [0x2A] Warning : 50% done\n", nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "file.cpp(12): [0x2A] Warning : 50% done\n");
}

}  // namespace
}  // namespace test
}  // namespace Vennatrope
