// The road from the authoring tool to the script editor, as a user takes
// it: revuriz opens a project whose script does not compile, builds it,
// writes the build log "build.err" and, with no script editor running on
// the desktop, starts the editor of its program folder ("KemraEdit") with
// the log. The editor there runs the program KemraEdit with a picture
// taken at its first idle time: the error bar lists the log's lines, as
// the program started directly on the log shows them. With an editor
// already running on the desktop, the log is handed over to it: its list
// loads the log and the caret stands on the first error's line, and once
// the script is mended there F7 lists no error.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "editor/SrceditView.h"
#include "platform/Paths.h"
#include "platform/mfc/MDIFrameWnd.h"
#include "platform/win/Desktop.h"
#include "support/PngReader.h"
#include "support/SpawnProgram.h"
#include "tests/editor/EditorProgram.h"

namespace {

namespace fs = std::filesystem;

// A project of one package holding the script.
std::string ProjectText(const std::string& script) {
  std::string escaped;
  for (char c : script) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  return "File Builder\n{\n\tfileVersion 203;\n\tversion { 5, 0} ;\n\tauthor \"Tests\";\n\tcopyright "
         "\"Kemra\";\n};\n"
         "blDoc road\n{\n\tClass { \"blDoc\"} ;\n\tProperties { hName, \"road\"} ;\n"
         "\tblPackage \"Main\"\n\t{\n\t\tClass { \"blPackage\"} ;\n\t\tProperties { hName, \"Main\", "
         "pkgFlags, 4} "
         ";\n"
         "\t\tblScript Bad\n\t\t{\n\t\t\tClass { \"blScript\"} ;\n\t\t\tProperties { filename, \"" +
         escaped + "\", hName, \"Bad\", used, TRUE} ;\n\t\t};\n\t};\n};\n";
}

bool SamePixels(const PngImage& a, const PngImage& b) {
  return a.width == b.width && a.height == b.height && a.rgb == b.rgb;
}

using EditorRoad = EditorProgram;

TEST_F(EditorRoad, AFailedBuildsLogOpensInTheEditorsErrorBar) {
  const fs::path root = Folder();
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  // The tool in a folder of its own, beside its script editor: the program
  // KemraEdit with a picture of its main window at its first idle time.
  fs::copy_file(KEMRA_REVURIZ_PROGRAM, bin / "revuriz");
  const fs::path picture = root / "list.png";
  std::ofstream(bin / "KemraEdit") << "#!/bin/sh\nexec '" << KEMRA_EDIT_PROGRAM << "' --screenshot '"
                                   << picture.string() << "' \"$@\"\n";
  fs::permissions(bin / "KemraEdit", fs::perms::owner_all);
  const std::string script = MakeFile("Bad.ksc", "class Bad : Object {\n  int32 x\n  oops here;\n}\n");
  std::ofstream(root / "road.bld") << ProjectText(script);

  // A desktop of its own: no script editor runs there.
  const std::string desktop = "road" + std::to_string(getpid());
  const pid_t tool =
      testspawn::Spawn({(bin / "revuriz").string(), (root / "road.bld").string()},
                       {{"KEMRA_DESKTOP", desktop}}, root / "tool-out.txt", root / "tool-err.txt");
  ASSERT_GT(tool, 0);
  bool shown = false;
  for (int i = 0; i < 600 && !shown; ++i) {
    shown = fs::exists(picture) && fs::file_size(picture) > 0;
    if (!shown) usleep(50000);
  }
  // The picture is whole once the editor has ended.
  for (int i = 0; i < 100; ++i) {
    PngImage probe;
    if (ReadPng(picture.string(), &probe)) break;
    usleep(50000);
  }
  kill(tool, SIGKILL);
  testspawn::WaitFor(tool, 10000);
  ASSERT_TRUE(shown) << testspawn::ReadText(root / "tool-err.txt");

  const std::string log = testspawn::ReadText(bin / "build.err");
  EXPECT_EQ(log.rfind("error: " + script + "(3) ", 0), 0u) << log;

  // The same log given to the program directly, and no file at all.
  const auto shot = [&](const std::string& name, const std::vector<std::string>& files, PngImage* out) {
    std::vector<std::string> args = {KEMRA_EDIT_PROGRAM, "--desktop", desktop + "-direct", "--screenshot",
                                     (root / name).string()};
    args.insert(args.end(), files.begin(), files.end());
    EXPECT_EQ(testspawn::WaitFor(testspawn::Spawn(args), 30000), 0) << name;
    return ReadPng((root / name).string(), out);
  };
  PngImage handed, direct, empty;
  ASSERT_TRUE(ReadPng(picture.string(), &handed));
  ASSERT_TRUE(shot("direct.png", {(bin / "build.err").string()}, &direct));
  ASSERT_TRUE(shot("empty.png", {}, &empty));
  EXPECT_TRUE(SamePixels(handed, direct)) << "the list holds the log's lines";
  EXPECT_FALSE(SamePixels(handed, empty)) << "the list is not empty";
}

// The editor of this test runs on a desktop of its own, where the tool finds it.
class EditorRoadHandOver : public EditorProgram {
 protected:
  void SetUp() override {
    EditorProgram::SetUp();
    desktop = "roadhand" + std::to_string(getpid());
    ASSERT_TRUE(platform::SetDesktopName(desktop.c_str()));
  }
  void TearDown() override {
    EditorProgram::TearDown();
    platform::SetDesktopName(nullptr);
  }
  CSrceditView* ActiveView() const {
    CMDIChildWnd* child = Frame() ? Frame()->MDIGetActive() : nullptr;
    return child ? dynamic_cast<CSrceditView*>(child->GetActiveView()) : nullptr;
  }
  std::string desktop;
};

TEST_F(EditorRoadHandOver, AFailedBuildsLogHandedOverPutsTheCaretOnTheFirstError) {
  const fs::path root = Folder();
  const fs::path bin = root / "bin";
  fs::create_directories(bin);
  fs::copy_file(KEMRA_REVURIZ_PROGRAM, bin / "revuriz");
  const std::string script = MakeFile("Bad.ksc", "class Bad : Object {\n  int32 x\n  oops here;\n}\n");
  std::ofstream(root / "road.bld") << ProjectText(script);
  ASSERT_TRUE(Start());

  const pid_t tool =
      testspawn::Spawn({(bin / "revuriz").string(), (root / "road.bld").string()},
                       {{"KEMRA_DESKTOP", desktop}}, root / "tool-out.txt", root / "tool-err.txt");
  ASSERT_GT(tool, 0);
  // The tool sends the log to this editor, which answers while it pumps.
  for (int i = 0; i < 1500 && ActivePath() != script; ++i) {
    Pump();
    usleep(20000);
  }
  kill(tool, SIGKILL);
  testspawn::WaitFor(tool, 10000);
  ASSERT_EQ(ActivePath(), script) << testspawn::ReadText(root / "tool-err.txt");

  // The list holds the log, its first error selected, the caret on its line.
  std::vector<std::string> log;
  std::istringstream lines(testspawn::ReadText(bin / "build.err"));
  for (std::string line; std::getline(lines, line);) {
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
    log.push_back(line);
  }
  EXPECT_EQ(Messages(), log);
  const int32_t selected = Frame()->ErrorBar().GetSelectedMessage();
  ASSERT_GE(selected, 0);
  const std::string first = Frame()->ErrorBar().GetMessageText(selected);
  EXPECT_EQ(first.rfind("error: " + script + "(3) ", 0), 0u) << first;
  for (int32_t i = 0; i < selected; ++i) EXPECT_EQ(log[i].rfind("error: ", 0), std::string::npos) << log[i];
  ASSERT_NE(ActiveView(), nullptr);
  EXPECT_EQ(ActiveView()->GetCaret(), (CSourcePos{2, 0}));

  // Mended in the editor, F7 lists no error or warning.
  ActiveView()->SetCaret({1, 9});
  ActiveView()->ReplaceSelection(";");
  ActiveView()->SetSelection({2, 0}, {3, 0});
  ActiveView()->ReplaceSelection("");
  Frame()->SendMessage(WM_COMMAND, kCmdCompile);
  Pump();
  const std::vector<std::string> after = Messages();
  EXPECT_FALSE(after.empty());
  for (const std::string& line : after) {
    EXPECT_EQ(line.rfind("error:", 0), std::string::npos) << line;
    EXPECT_EQ(line.rfind("warning:", 0), std::string::npos) << line;
  }
  EXPECT_EQ(testspawn::ReadText(root / "Bad.ksc"), "class Bad : Object {\n  int32 x;\n}\n");
}

}  // namespace
