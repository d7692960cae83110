// A script item opened from revuriz's project window, as a user opens it
// with xdotool on a virtual display: the tool runs in a window from a folder
// of its own, beside its script editor "KemraEdit" (a small script that
// notes each start and runs the program KemraEdit). With no editor running,
// a double click on the item "Spinner" of the test project starts the editor
// with the item's script; its window on the display shows as the program
// started on the same file shows headless. A double click on a second
// script while the editor runs hands the file over: nothing more starts,
// and the one editor makes the second script its active document.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "presenter/DisplayTools.h"
#include "presenter/ToolRoad.h"
#include "support/PngReader.h"

namespace script_item_road {

namespace fs = std::filesystem;
using displaytest::DesktopWindows;
using displaytest::FindDesktopWindow;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::WaitUntil;

// Rows of the project window's tree, from the frame's corner: the label of
// the main package, the expand box of its Scripts folder (the second of its
// kind folders, below Geometry) and the labels of the folder's two items.
constexpr int kLabelX = 90;
constexpr int kMainRowY = 112;
constexpr int kScriptsBoxX = 75;
constexpr int kScriptsRowY = 142;
constexpr int kItemLabelX = 140;
constexpr int kSpinnerRowY = 157;
constexpr int kSecondRowY = 172;
// A point of the frame's empty client area, away from the tree and the
// editor's window: the mouse rests there so no hover tip lies over a row.
constexpr int kRestX = 700;
constexpr int kRestY = 150;

// The second script item, after Spinner in the main package (the project
// file's lines end in CR LF).
constexpr const char* kSecondItem =
    "\t\tblScript Second\r\n\t\t{\r\n\t\t\tClass { \"blScript\"} ;\r\n"
    "\t\t\tProperties { filename, \"C:\\\\project\\\\Second.ksc\", hName, \"Second\", used, TRUE} ;\r\n"
    "\t\t};\r\n";

class ScriptItemRoad : public displaytest::ToolRoad {
 protected:
  void SetUp() override {
    MakeRoot("revuriz-script-item", {"bin"});
    fs::copy(KEMRA_PROJECT_FIXTURE, root / "project", fs::copy_options::recursive);
    const fs::path bld = root / "project" / "game.bld";
    std::string project = ReadText(bld);
    const std::string spinner = "hName, \"Spinner\", used, TRUE} ;\r\n\t\t};\r\n";
    const size_t at = project.find(spinner);
    ASSERT_NE(at, std::string::npos);
    project.insert(at + spinner.size(), kSecondItem);
    std::ofstream(bld, std::ios::binary | std::ios::trunc) << project;
    std::ofstream(root / "project" / "Second.ksc") << "class Second : Object {\n  int32 count;\n}\n";

    // The tool's folder: the tool, and its script editor noting each start
    // (its process id, then its arguments) before it becomes the program.
    fs::copy_file(KEMRA_REVURIZ_PROGRAM, root / "bin" / "revuriz");
    std::ofstream(root / "bin" / "KemraEdit")
        << "#!/bin/sh\necho $$ >> '" << (root / "editor.pid").string() << "'\necho \"$@\" >> '"
        << (root / "editor.starts").string() << "'\nexec '" << KEMRA_EDIT_PROGRAM << "' \"$@\"\n";
    fs::permissions(root / "bin" / "KemraEdit", fs::perms::owner_all);
  }
  void TearDown() override {
    // The editors the tool started end with the test.
    std::ifstream pids(root / "editor.pid");
    for (pid_t pid; pids >> pid;)
      if (pid > 0) kill(pid, SIGKILL);
    ToolRoad::TearDown();
  }
  void Click(int x, int y, int repeat = 1) {
    // Apart from the last click by more than the double-click time (500 ms).
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    RunTool({"xdotool", "mousemove", std::to_string(left + x), std::to_string(top + y), "click", "--repeat",
             std::to_string(repeat), "--delay", "80", "1"});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    RunTool({"xdotool", "mousemove", std::to_string(left + kRestX), std::to_string(top + kRestY)});
  }
  // The editor windows on the display.
  std::vector<std::string> Editors() { return DesktopWindows("Kemra Script Editor$", root); }
  std::string EditorTitle(const std::string& window) {
    const std::string name = displaytest::ToolOutput({"xdotool", "getwindowname", window}, root);
    return name.substr(0, name.find('\n'));
  }
};

TEST_F(ScriptItemRoad, AScriptItemOpensInTheEditorAndASecondIsHandedToIt) {
  ASSERT_NO_FATAL_FAILURE(
      StartTool({(root / "bin" / "revuriz").string(), "--window", (root / "project" / "game.bld").string()},
                "script", "game\\.bld$"));
  ASSERT_TRUE(Editors().empty()) << "no editor runs on the desktop";

  // The main package opened, its Scripts folder expanded, Spinner's label
  // double-clicked.
  Click(kLabelX, kMainRowY, 2);
  Click(kScriptsBoxX, kScriptsRowY);
  Click(kItemLabelX, kSpinnerRowY, 2);
  const std::string editor = FindDesktopWindow("Kemra Script Editor$", root, 30);
  if (editor.empty()) Screen("script-item-no-editor.png");
  ASSERT_FALSE(editor.empty()) << ReadText(root / "script.err");
  const fs::path spinner = root / "project" / "Spinner.ksc";
  // Started once, showing its window on the display as the tool does, with
  // the item's file.
  EXPECT_EQ(ReadText(root / "editor.starts"), "--window " + spinner.string() + "\n");
  EXPECT_NE(EditorTitle(editor).find("Spinner.ksc - "), std::string::npos) << EditorTitle(editor);

  // The program started on the file directly, headless: its picture is the
  // window on the display.
  const fs::path headless = root / "spinner-headless.png";
  const pid_t shot = displaytest::Spawn(
      {KEMRA_EDIT_PROGRAM, "--desktop", "direct", "--screenshot", headless.string(), spinner.string()},
      Environment(), root / "shot.out", root / "shot.err");
  ASSERT_EQ(displaytest::WaitFor(shot, 30000), 0) << ReadText(root / "shot.err");
  PngImage direct;
  ASSERT_TRUE(ReadPng(headless.string(), &direct));
  displaytest::KeepPicture(headless, "script-item-headless.png");
  int editorLeft = -1, editorTop = -1;
  displaytest::DesktopWindowCorner(editor, root, &editorLeft, &editorTop);
  EXPECT_EQ(displaytest::WaitForPicture(direct, editorLeft, editorTop, root, 30), 0);
  displaytest::KeepPicture(root / "screen.png", "script-item-display.png");

  // The second script while the editor runs: handed over, nothing starts.
  Click(kItemLabelX, kSecondRowY, 2);
  EXPECT_TRUE(WaitUntil([&] { return EditorTitle(editor).find("Second.ksc - ") != std::string::npos; }, 30))
      << EditorTitle(editor);
  EXPECT_EQ(Editors(), std::vector<std::string>{editor});
  EXPECT_EQ(ReadText(root / "editor.starts"), "--window " + spinner.string() + "\n");
  Screen("script-item-handed-over.png");
  // The tool and its editor end with the test (TearDown).
}

}  // namespace script_item_road
