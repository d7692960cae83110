// Projects in the tool as a user works them: opening project files, folders
// and other files, the recent lists, the exit check, the save-over-old
// question, and the build log that opens in the script editor after a build
// with errors or warnings. Dialogs are answered by the driver's script; the
// script editor is the argument-recording program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "authoring/host/BuilderHost.h"
#include "builder/RecentMenuList.h"
#include "builder/blDoc.h"
#include "builder/blPackage.h"
#include "core/kernel/HostOutput.h"
#include "core/kernel/exSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/objects/PoolIterator.h"
#include "core/prefs/BuilderPrefs.h"
#include "frame/auModel.h"
#include "framework/frFrameWindow.h"
#include "framework/frOutputWindow.h"
#include "framework/frTabs.h"
#include "platform/win/CommonDialogs.h"
#include "platform/win/ShellExecute.h"
#include "revuriz/EditorProgram.h"
#include "revuriz/ProjectDialogs.h"
#include "revuriz/SaveChangesDialog.h"
#include "revuriz/SaveWebFilesDialog.h"
#include "revuriz/project/FileBrowserPanel.h"
#include "revuriz/project/ProjectPanel.h"
#include "tests/revuriz/BuilderAppFixture.h"
#include "tests/revuriz/OutputViewLines.h"
#include "tests/support/ArgvRecord.h"
#include "tests/support/PackageBuildDouble.h"
#include "tests/support/ProjectFileText.h"
#include "tests/support/SpawnProgram.h"

namespace {

namespace fs = std::filesystem;

class ProjectsTest : public BuilderAppFixture {
 protected:
  void SetUp() override {
    BuilderAppFixture::SetUp();
    fs::create_directories(dir_ / "p");
    fs::create_directories(dir_ / "data");
    bh = AsBuilderHost(host);
    prefs = bh->builderPrefs;
    ASSERT_NE(prefs, nullptr);
    ASSERT_NE(prefs->recentmenu, nullptr);
    ASSERT_NE(prefs->browseRecent, nullptr);
    argvFile = (dir_ / "argv").string();
    setenv("KEMRA_ARGV_RECORD", argvFile.c_str(), 1);
    setenv("XDG_DATA_HOME", (dir_ / "data").c_str(), 1);
    // The script editor is the recording program.
    EditorProgram* editor = EditorProgramsOf(host)->Find(kEditorKindScript);
    ASSERT_NE(editor, nullptr);
    editor->SetPath(KEMRA_ARGV_RECORDER);
  }
  void TearDown() override {
    unsetenv("KEMRA_ARGV_RECORD");
    unsetenv("XDG_DATA_HOME");
    BuilderAppFixture::TearDown();
  }
  // A project file in K:\p with the package Main and others, each with its
  // build outcome; its path as the tool names it.
  std::string Project(const std::string& name,
                      std::vector<std::pair<std::string, PackageBuild>> others = {}) {
    std::vector<ProjectPackageText> packages{{"Main", true}};
    for (const auto& [package, outcome] : others) {
      packages.push_back({package});
      builds_.Set(package, outcome);
    }
    EXPECT_TRUE(WriteProjectFile(dir_ / "p" / name, ProjectFileText(203, packages)));
    return "K:\\p\\" + name;
  }
  std::string ProjectText(const std::string& name) {
    std::ifstream in(dir_ / "p" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  PackageBuildDouble builds_;
  ProjectPanel* Panel() { return FindProjectPanel(app); }
  std::vector<std::string> Recent(RecentMenuList* list) {
    std::vector<std::string> out;
    for (INT32 i = 0; i < list->Count(); ++i) out.emplace_back(list->At(i));
    return out;
  }
  // The error code a call raised, 0 when none.
  template <class F>
  static INT32 Raised(F work) {
    INT32 code = 0;
    exTRY {
      work();
      exPopTry(FALSE);
    }
    exCATCH {
      code = exCaught_;
      exPopTry(FALSE);
    }
    exEND
    return code;
  }
  // A command line handed over as a second start hands it: the tool opens
  // it in its loop, and errors reach the loop's report.
  void HandOver(const std::string& line) {
    COPYDATASTRUCT data{};
    data.dwData = 1;
    data.cbData = static_cast<UINT32>(line.size() + 1);
    data.lpData = const_cast<char*>(line.c_str());
    SendMessageA(app->GetMainWindow(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
    for (int i = 0; i < 4; ++i) app->PumpOnce();
  }
  // No to the question whether to save the web files, which a project read
  // from its file asks on closing (they are out of date until saved).
  static void WebFilesNo() { QueueFrameworkDialogAnswer({static_cast<INT32>(kSaveWebFilesDialogId), 2}); }
  std::string BuildLogText() { return testspawn::ReadText(dir_ / "bin" / "build.err"); }

  BuilderHost* bh = nullptr;
  BuilderPrefs* prefs = nullptr;
  std::string argvFile;
};

TEST_F(ProjectsTest, OpenFileOpensProjectsBrowsesFoldersAndAddsFiles) {
  // A project in capital letters opens as one.
  const std::string caps = Project("CAPS.BLD");
  blDoc* opened = app->OpenFile(caps.c_str());
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(app->GetProject(), opened);
  EXPECT_EQ(WindowsOf(kTagProjectPanel).size(), 1u);
  EXPECT_EQ(FrameRect(Panel()), (frRect{41, 24, 241, 324}));
  EXPECT_EQ(Recent(prefs->recentmenu), (std::vector<std::string>{caps}));

  // A folder is browsed; the same folder in other letter case shows that
  // browser again.
  fs::create_directories(dir_ / "Art");
  app->OpenFile("K:\\Art");
  ASSERT_EQ(WindowsOf(kTagFileBrowserPanel).size(), 1u);
  auto* browser = static_cast<FileBrowserPanel*>(WindowsOf(kTagFileBrowserPanel)[0]);
  EXPECT_STREQ(browser->Folder(), "K:\\Art");
  EXPECT_EQ(browser->tabs->currentTab, 0);
  app->GetFrameWindow()->SetActiveWindow(Panel());
  app->BrowseFolder("K:\\ART");
  EXPECT_EQ(WindowsOf(kTagFileBrowserPanel).size(), 1u);
  EXPECT_EQ(app->GetFrameWindow()->GetActiveWindow(), browser);
  EXPECT_EQ(Recent(prefs->browseRecent), (std::vector<std::string>{"K:\\Art"}));

  // A file goes to the open project's add-file operation; one that is no
  // model whatever its name is refused with its message.
  std::ofstream(dir_ / "p" / "boat.mdl") << "x";
  app->OpenFile("K:\\p\\boat.mdl");
  const std::vector<std::string> refused{"Unknown file type for K:\\p\\boat.mdl"};
  EXPECT_EQ(BoxTexts(), refused);

  // Without a project a file does nothing.
  WebFilesNo();
  ASSERT_TRUE(Panel()->CloseProject());
  EXPECT_EQ(app->GetProject(), nullptr);
  EXPECT_EQ(app->OpenFile("K:\\p\\boat.mdl"), nullptr);
  EXPECT_TRUE(WindowsOf(kTagProjectPanel).empty());
  EXPECT_EQ(BoxTexts(), refused);
}

// A window that records the application's state notices.
struct ProjectNoticeWindow : frWindow {
  explicit ProjectNoticeWindow(frLink* parent) : frWindow(parent, frRect{0, 0, 8, 8}, 0) {}
  void Notify(void*, INT32 type, void* data) override {
    if (type == kNotifyAppState) whats.push_back(static_cast<AppStateNotice*>(data)->what);
  }
  std::vector<INT32> whats;
};

TEST_F(ProjectsTest, NewAndChosenProjects) {
  SetWorkAreaRight(800);
  auto* notices = new ProjectNoticeWindow(app->GetFrameWindow());
  // A new project: "untitled.bld" in the program folder with one new
  // geometry, in the narrow panel; not a recent project.
  app->NewProject();
  ASSERT_NE(app->GetProject(), nullptr);
  CHAR name[256] = "";
  app->GetProject()->Ops()->GetFilename(app->GetProject(), name);
  EXPECT_STREQ(name, "K:\\bin\\untitled.bld");
  // Its main package's pool holds the geometry model "Geometry".
  blPackage* main = app->GetProject()->DocOps()->FindMainPackage(app->GetProject());
  ASSERT_NE(main, nullptr);
  Pool* pool = blPackage::LoadChunk(main);
  ASSERT_NE(pool, nullptr);
  INT32 geometryModels = 0;
  PoolIterator walk(pool, auModelClass(), 0);
  while (spHandle* unit = walk.Next()) {
    CHAR modelName[blNameSize] = "";
    static_cast<frObject*>(unit)->Ops()->GetName(static_cast<frObject*>(unit), modelName);
    if (std::string(modelName) == "Geometry") ++geometryModels;
  }
  blPackage::UnloadChunk(main);
  EXPECT_EQ(geometryModels, 1);
  EXPECT_EQ(FrameRect(Panel()), (frRect{41, 24, 241, 208}));
  EXPECT_EQ(prefs->recentmenu->Count(), 0);
  EXPECT_EQ(notices->whats, (std::vector<INT32>{5}));
  // Its main package made the World, an item added to the package, which
  // marks the package and the document changed.
  EXPECT_TRUE(app->GetProject()->IsDirty());

  // Open...: the new project is closed first, asked to be saved (No drops
  // it, nothing written), and the chosen project file replaces it.
  Project("chosen.bld");
  QueueFrameworkDialogAnswer({static_cast<INT32>(kSaveChangesDialogId), 2});
  platform::QueueFileDialogAnswer({true, (dir_ / "p" / "chosen.bld").string()});
  app->OpenProjectDialog();
  ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
  EXPECT_EQ(FrameworkDialogsAnswered()[0].dialogId, static_cast<INT32>(kSaveChangesDialogId));
  EXPECT_TRUE(FrameworkDialogsAnswered()[0].answered);
  EXPECT_FALSE(fs::exists(dir_ / "bin" / "untitled.bld"));
  ASSERT_FALSE(platform::FileDialogsShown().empty());
  EXPECT_EQ(platform::FileDialogsShown().back().title, "Choose a project file");
  ASSERT_NE(app->GetProject(), nullptr);
  app->GetProject()->Ops()->GetFilename(app->GetProject(), name);
  EXPECT_NE(std::string(name).find("chosen.bld"), std::string::npos) << name;
  EXPECT_EQ(WindowsOf(kTagProjectPanel).size(), 1u);
  // The frame's title names the project read.
  CHAR title[512] = "";
  GetWindowTextA(app->GetMainWindow(), title, sizeof title);
  EXPECT_NE(std::string(title).find("chosen.bld"), std::string::npos) << title;

  // Cancelled: the project is closed all the same, nothing opens.
  platform::QueueFileDialogAnswer({false, ""});
  WebFilesNo();
  app->OpenProjectDialog();
  EXPECT_EQ(app->GetProject(), nullptr);
  EXPECT_TRUE(WindowsOf(kTagProjectPanel).empty());
  EXPECT_EQ(notices->whats, (std::vector<INT32>{5, 5}));
}

TEST_F(ProjectsTest, FailuresOutsideBatchMode) {
  // A package that fails to build leaves the project open.
  const std::string failing = Project("failing.bld", {{"Art", PackageBuild::kPackageFails}});
  ASSERT_NE(app->OpenFile(failing.c_str()), nullptr);
  EXPECT_NE(Panel(), nullptr);
  EXPECT_TRUE(BoxTexts().empty());

  // Scripts that fail: one report through the loop, the project closed.
  const std::string scripts = Project("scripts.bld", {{"Logic", PackageBuild::kScriptsFail}});
  WebFilesNo();
  HandOver(scripts);
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Build failed: 'scripts.bld'"}));
  EXPECT_EQ(app->GetProject(), nullptr);
  EXPECT_TRUE(WindowsOf(kTagProjectPanel).empty());

  // A recent project that is gone is dropped from the list when it fails.
  const std::string gone = Project("gone.bld");
  prefs->recentmenu->Add(gone.c_str(), TRUE);
  fs::remove(dir_ / "p" / "gone.bld");
  EXPECT_EQ(Raised([&] { app->OpenFile(gone.c_str()); }), exErrFileNotFound);
  EXPECT_EQ(prefs->recentmenu->Find(gone.c_str()), nullptr);
  // The wait cursor is given up.
  EXPECT_EQ(host->GetOsSup()->cursorLock, 0);
}

TEST_F(ProjectsTest, RecentEntriesMoveToTheFrontAndOpen) {
  const std::string one = Project("one.bld"), two = Project("two.bld"), three = Project("three.bld");
  fs::create_directories(dir_ / "f1");
  fs::create_directories(dir_ / "f2");
  for (const std::string& p : {one, two, three}) prefs->recentmenu->Add(p.c_str(), FALSE);
  for (const char* f : {"K:\\f1", "K:\\f2"}) prefs->browseRecent->Add(f, FALSE);

  frEvent event{};
  event.type = frMENU;
  event.value = 33503;
  EXPECT_EQ(app->OnEvent(&event), 1);
  EXPECT_EQ(Recent(prefs->recentmenu), (std::vector<std::string>{three, one, two}));
  ASSERT_NE(app->GetProject(), nullptr);
  CHAR name[256] = "";
  app->GetProject()->Ops()->GetFilename(app->GetProject(), name);
  EXPECT_STREQ(name, three.c_str());

  // 33521 is the first browsed folder, never the first project.
  event.value = 33521;
  EXPECT_EQ(app->OnEvent(&event), 1);
  ASSERT_EQ(WindowsOf(kTagFileBrowserPanel).size(), 1u);
  EXPECT_STREQ(static_cast<FileBrowserPanel*>(WindowsOf(kTagFileBrowserPanel)[0])->Folder(), "K:\\f1");
  app->GetProject()->Ops()->GetFilename(app->GetProject(), name);
  EXPECT_STREQ(name, three.c_str());
}

TEST_F(ProjectsTest, ExitStoresTheProjectOrNothing) {
  // Without a project the last document is forgotten.
  prefs->SetDocument("K:\\p\\old.bld");
  EXPECT_TRUE(app->CanExit());
  EXPECT_STREQ(prefs->document, "");

  const std::string game = Project("game.bld");
  ASSERT_NE(app->OpenFile(game.c_str()), nullptr);
  // While a build runs, Exit cancels it: the tool ends after the step.
  bh->building = TRUE;
  app->running = TRUE;
  EXPECT_EQ(Raised([&] { app->CanExit(); }), exErrCancelled);
  EXPECT_FALSE(app->running);
  bh->building = FALSE;

  WebFilesNo();
  EXPECT_TRUE(app->CanExit());
  EXPECT_STREQ(prefs->document, "K:\\p\\game.bld");
  EXPECT_TRUE(WindowsOf(kTagProjectPanel).empty());
}

TEST_F(ProjectsTest, ChangedProjectAsksBeforeClosing) {
  struct Case {
    const char* what;
    INT32 button;  // item clicked in dialog 159
    BOOL closed;
    INT32 saves;
  };
  const Case cases[] = {
      {"Yes saves", 1, TRUE, 1},
      {"No closes unsaved", 2, TRUE, 0},
      {"Cancel keeps it open", 3, FALSE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrameworkDialogScript();
    const std::string game = Project("game.bld");
    const std::string written = ProjectText("game.bld");
    ASSERT_NE(app->OpenFile(game.c_str()), nullptr);
    frObject::SetDirtyFlag(app->GetProject(), TRUE);
    QueueFrameworkDialogAnswer({static_cast<INT32>(kSaveChangesDialogId), c.button});
    ProjectPanel* panel = Panel();
    const BOOL closed = panel->CloseProject();
    EXPECT_EQ(closed, c.closed);
    // A save writes the tree in the writer's layout over the hand-written file.
    EXPECT_EQ(ProjectText("game.bld") != written, c.saves == 1);
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
    if (!closed) {
      frObject::SetDirtyFlag(app->GetProject(), FALSE);
      WebFilesNo();
      ASSERT_TRUE(Panel()->CloseProject());
    }
  }
}

TEST_F(ProjectsTest, SaveOverOldProjectAsks) {
  struct Case {
    const char* what;
    INT32 button;  // item clicked
    bool check;    // the box clicked first
    BOOL answer;
    BOOL warnAfter;
  };
  const Case cases[] = {
      {"Yes, box checked: no more warnings", kSaveOverOldProjectYesItem, true, TRUE, FALSE},
      {"Yes, box clear: warnings stay", kSaveOverOldProjectYesItem, false, TRUE, TRUE},
      {"No, box checked: nothing changes", kSaveOverOldProjectNoItem, true, FALSE, TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ClearFrameworkDialogScript();
    prefs->warnSaveNewVersion = TRUE;
    frDialogAnswer answer{static_cast<INT32>(kSaveOverOldProjectDialogId), c.button};
    if (c.check) answer.values = {{kSaveOverOldProjectBoxItem, 1}};
    QueueFrameworkDialogAnswer(answer);
    EXPECT_EQ(app->AskSaveOverOldProject("K:\\p\\old.bld"), c.answer);
    EXPECT_EQ(prefs->warnSaveNewVersion, c.warnAfter);
    ASSERT_EQ(FrameworkDialogsAnswered().size(), 1u);
    EXPECT_TRUE(FrameworkDialogsAnswered()[0].answered);
  }
}

TEST_F(ProjectsTest, BatchModeAnswersWithoutBoxOrDialog) {
  app->batch = TRUE;
  // Someone else holds the wait cursor: a failed batch open gives back only
  // its own hold.
  host->GetOsSup()->cursorLock = 1;
  const std::string failing = Project("failing.bld", {{"Art", PackageBuild::kPackageFails}});
  app->running = TRUE;
  EXPECT_EQ(app->OpenFile(failing.c_str()), nullptr);
  EXPECT_EQ(app->exitCode, exErrBuildFailed);
  // Exit was delivered: the tool ends.
  EXPECT_FALSE(app->running);
  EXPECT_EQ(host->GetOsSup()->cursorLock, 1);
  EXPECT_TRUE(BoxTexts().empty());
  EXPECT_TRUE(FrameworkDialogsAnswered().empty());
  EXPECT_FALSE(fs::exists(dir_ / "bin" / "build.err"));
  // Saving over an older project is agreed to unasked.
  EXPECT_TRUE(app->AskSaveOverOldProject("K:\\p\\old.bld"));
  EXPECT_TRUE(FrameworkDialogsAnswered().empty());
}

TEST_F(ProjectsTest, BuildLogOpensInTheScriptEditorOnlyAfterErrorsOrWarnings) {
  struct Case {
    const char* what;
    UINT32 errors, warnings;
    bool opened;
  };
  const Case cases[] = {
      {"clean build", 0, 0, false},
      {"an error", 1, 0, true},
      {"a warning", 0, 1, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(argvFile);
    const uint32_t started = platform::StartedProgramCount();
    app->BeginBuildLog();
    HostOutput(host, "compiling");
    bh->errorCount = c.errors;
    bh->warningCount = c.warnings;
    app->EndBuildLog();
    EXPECT_EQ(BuildLogText(), "compiling\n");
    if (c.opened) {
      const auto args = argvrecord::WaitForArgs(argvFile);
      ASSERT_TRUE(args.has_value());
      EXPECT_EQ(*args,
                (std::vector<std::string>{KEMRA_ARGV_RECORDER, (dir_ / "bin" / "build.err").string()}));
    } else {
      EXPECT_EQ(platform::StartedProgramCount(), started);
    }
  }
}

// A script item's viewer is the script editor: the item's file goes to the
// program set for scripts.
TEST_F(ProjectsTest, AScriptItemOpensInTheScriptEditor) {
  app->NewProject();
  blDoc* doc = app->GetProject();
  ASSERT_NE(doc, nullptr);
  std::ofstream(dir_ / "p" / "Mover.ksc") << "class Mover : Object {\n  int32 count;\n}\n";
  blObject* item =
      doc->DocOps()->AddFile(doc, "K:\\p\\Mover.ksc", doc->DocOps()->FindMainPackage(doc), nullptr);
  ASSERT_NE(item, nullptr);
  fs::remove(argvFile);
  item->Ops()->MakeViewer(item);
  const auto args = argvrecord::WaitForArgs(argvFile);
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, (std::vector<std::string>{KEMRA_ARGV_RECORDER, (dir_ / "p" / "Mover.ksc").string()}));
  frObject::SetDirtyFlag(doc, FALSE);
}

TEST_F(ProjectsTest, NestedBuildLogIsOneFileTruncatedAtTheOutermostBegin) {
  std::ofstream(dir_ / "bin" / "build.err") << "an old build's text\n";
  app->BeginBuildLog();
  HostOutput(host, "outer");
  app->BeginBuildLog();
  bh->errorCount = 0;
  HostOutput(host, "inner\n");
  app->EndBuildLog();
  EXPECT_EQ(app->buildLogDepth, 1);
  app->EndBuildLog();
  EXPECT_EQ(app->buildLogDepth, 0);
  EXPECT_EQ(BuildLogText(), "outer\ninner\n");
  // An unbalanced end changes nothing.
  app->EndBuildLog();
  EXPECT_EQ(app->buildLogDepth, 0);
}

TEST_F(ProjectsTest, HostMessagesReachTheMessagesWindowAndTheLog) {
  // A quiet message leaves the window where it is.
  QuietNextMessage();
  HostOutput(host, "quiet one\n");
  auto* messages = static_cast<frOutputWindow*>(app->GetMessagesWindow());
  ASSERT_NE(messages, nullptr);
  EXPECT_FALSE(IsWindowVisible(messages->platformWindow->window));
  app->BeginBuildLog();
  HostOutput(host, "loud one\n");
  app->EndBuildLog();
  EXPECT_TRUE(IsWindowVisible(messages->platformWindow->window));
  EXPECT_EQ(NewestOutputLines(messages->GetView(), 2), (std::vector<std::string>{"quiet one", "loud one"}));
  // Only what came while the log was open is in it.
  EXPECT_EQ(BuildLogText(), "loud one\n");
}

TEST_F(ProjectsTest, BuildLogGoesToTheUsersDataFolderWhenTheProgramFolderRefusesIt) {
  // A folder where the file should be: the program folder cannot take it.
  fs::create_directories(dir_ / "bin" / "build.err");
  app->BeginBuildLog();
  HostOutput(host, "elsewhere");
  bh->errorCount = 1;
  app->EndBuildLog();
  const fs::path moved = dir_ / "data" / "Kemra Revuriz" / "build.err";
  EXPECT_EQ(testspawn::ReadText(moved), "elsewhere\n");
  const auto args = argvrecord::WaitForArgs(argvFile);
  ASSERT_TRUE(args.has_value());
  EXPECT_EQ(*args, (std::vector<std::string>{KEMRA_ARGV_RECORDER, moved.string()}));
}

}  // namespace
