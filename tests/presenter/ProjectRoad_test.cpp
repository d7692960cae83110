// The project road through revuriz --window on a virtual display, as a
// user takes it with xdotool: File > Open... from the menu bar, the
// standard file dialog answered by typing the project's path into its
// name field and pressing Enter, the frame's title (as the desktop names
// the window) naming the project, then File > Exit. The run has a home and
// settings folder of its own: Exit leaves Builder.prf there, its document
// and the head of its recent list the project opened. A broken project
// opened the same way shows its error in a message box, which Enter closes.
// The tool's own dialogs (File > Set Editors...) wait for the person too.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::DesktopWindows;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::Spawn;
using displaytest::ToolOutput;
using displaytest::WaitFor;
using displaytest::WaitUntil;

// A project of the current version: the document and its main package.
constexpr const char* kProject =
    "File Builder\n{\n\tfileVersion 203;\n\tversion { 5, 0} ;\n\tauthor \"Tests\";\n\tcopyright "
    "\"Kemra\";\n};\n"
    "blDoc road\n{\n\tClass { \"blDoc\"} ;\n\tProperties { hName, \"road\"} ;\n"
    "\tblPackage \"Main\"\n\t{\n\t\tClass { \"blPackage\"} ;\n\t\tProperties { hName, \"Main\", pkgFlags, 4} "
    ";\n"
    "\t};\n};\n";

// The path as the tool names it: in drive form.
std::string InDrive(const fs::path& path) {
  std::string out = "Z:";
  for (char c : path.string()) out += c == '/' ? '\\' : c;
  return out;
}

int CountWindows(const std::string& pattern, const fs::path& scratch) {
  return static_cast<int>(DesktopWindows(pattern, scratch).size());
}

// A click on File in the frame's menu bar (its text lies 26, 35 from the
// window's corner), the popup waited for (an untitled window more: a
// loaded machine may take seconds to show it), then the item's letter.
bool FileMenuItem(int left, int top, const char* letter, const fs::path& scratch) {
  const int before = CountWindows("^Kemra$", scratch);
  RunTool({"xdotool", "mousemove", std::to_string(left + 26), std::to_string(top + 35), "click", "1"});
  if (!WaitUntil([&] { return CountWindows("^Kemra$", scratch) > before; }, 20)) return false;
  RunTool({"xdotool", "key", letter});
  return true;
}

// The statement's line of a preference file ("document \"...\";"), empty
// when there is none.
std::string PrefsLine(const std::string& text, const std::string& key) {
  const size_t at = text.find("\n" + key + " ");
  if (at == std::string::npos) return "";
  std::string line = text.substr(at + 1, text.find('\n', at + 1) - at - 1);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// A run of the tool from a folder of its own, with no preference file
// beside it, and a home and settings folder of its own.
class ProjectRoadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("revuriz-road-" + std::to_string(getpid()));
    fs::remove_all(root);
    for (const char* folder : {"bin", "home/config", "home/data", "runtime", "project"})
      fs::create_directories(root / folder);
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    program = root / "bin" / "revuriz";
    fs::copy_file(KEMRA_REVURIZ_PROGRAM, program);
  }
  void TearDown() override {
    if (tool > 0) WaitFor(tool, 1000);
    if (!std::getenv("KEMRA_REVURIZ_KEEP")) fs::remove_all(root);
  }
  // Starts the tool; the frame's desktop window and its corner.
  void Start() {
    const std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", (root / "home").string()},
        {"XDG_CONFIG_HOME", (root / "home" / "config").string()},
        {"XDG_DATA_HOME", (root / "home" / "data").string()},
        {"XDG_RUNTIME_DIR", (root / "runtime").string()}};
    tool =
        Spawn({program.string(), "--window", "--desktop", "road"}, env, root / "out.txt", root / "err.txt");
    ASSERT_GT(tool, 0);
    frame = displaytest::FindDesktopWindow("^Kemra Revuriz$", root, 20);
    ASSERT_FALSE(frame.empty()) << ReadText(root / "err.txt");
    displaytest::DesktopWindowCorner(frame, root, &left, &top);
  }
  // File > Open...: the dialog, the path typed into its name field (which
  // has the focus) and Enter pressed.
  void OpenByKeys(const fs::path& project) {
    EXPECT_TRUE(FileMenuItem(left, top, "o", root));
    ASSERT_FALSE(displaytest::FindDesktopWindow("^Choose a project file$", root, 20).empty());
    RunTool({"xdotool", "type", "--delay", "20", project.string()});
    RunTool({"xdotool", "key", "Return"});
  }
  // File > Exit ends the run. A project read from its file has web files
  // out of date: the question that asks to save them first is answered No
  // (Tab from the default Yes to No, then Enter).
  void Exit(bool webFilesQuestion = false) {
    EXPECT_TRUE(FileMenuItem(left, top, "x", root));
    if (webFilesQuestion) {
      EXPECT_FALSE(displaytest::FindDesktopWindow("^Kemra Revuriz$", root, 20).empty());
      RunTool({"xdotool", "key", "Tab"});
      RunTool({"xdotool", "key", "Return"});
    }
    EXPECT_EQ(WaitFor(tool, 20000), 0) << ReadText(root / "err.txt");
    tool = -1;
  }

  fs::path root;
  fs::path program;
  pid_t tool = -1;
  std::string frame;
  int left = -1, top = -1;
};

TEST_F(ProjectRoadTest, OpenFromTheFileMenuNamesTheProjectAndExitRemembersIt) {
  const fs::path project = root / "project" / "road.bld";
  std::ofstream(project) << kProject;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenByKeys(project));

  // The frame's title names the project read.
  const std::string named = displaytest::FindDesktopWindow("road\\.bld$", root, 20);
  const std::string title = named.empty() ? "" : ToolOutput({"xdotool", "getwindowname", named}, root);
  EXPECT_EQ(title, "Kemra Revuriz - " + InDrive(project) + "\n");
  ASSERT_NO_FATAL_FAILURE(Exit(true));

  // Builder.prf in the user's settings folder names the project: its
  // document and the recent list's only entry (paths escaped in the file).
  std::string escaped;
  for (char c : InDrive(project)) escaped += c == '\\' ? std::string("\\\\") : std::string(1, c);
  const std::string prefs = ReadText(root / "home" / "config" / "kemra" / "Builder.prf");
  EXPECT_EQ(PrefsLine(prefs, "document"), "document \"" + escaped + "\";") << prefs;
  EXPECT_EQ(PrefsLine(prefs, "recentmenu"), "recentmenu { \"" + escaped + "\"} ;") << prefs;
  EXPECT_FALSE(fs::exists(root / "bin" / "Builder.prf"));
}

TEST_F(ProjectRoadTest, ABrokenProjectShowsItsErrorInAMessageBox) {
  // The header lacks its copyright line.
  std::string text = kProject;
  const std::string copyright = "\tcopyright \"Kemra\";\n";
  text.erase(text.find(copyright), copyright.size());
  const fs::path project = root / "project" / "broken.bld";
  std::ofstream(project) << text;
  ASSERT_NO_FATAL_FAILURE(Start());
  ASSERT_NO_FATAL_FAILURE(OpenByKeys(project));

  // The box is a window of the tool's caption beside the frame, and its
  // picture (kept with KEMRA_REVURIZ_KEEP) shows the reader's message: dark
  // text below the caption spanning more than half the box (the message is
  // long: it names the file).
  const auto boxShown = [&](const char* shotName) {
    std::string box;
    if (!WaitUntil(
            [&] {
              for (const std::string& w : DesktopWindows("^Kemra Revuriz$", root))
                if (w != frame) box = w;
              return !box.empty();
            },
            20))
      return false;
    const fs::path shot = root / shotName;
    return WaitUntil(
        [&] {
          PngImage picture;
          RunTool({"import", "-window", box, "PNG24:" + shot.string()});
          if (!ReadPng(shot.string(), &picture)) return false;
          int darkFrom = picture.width, darkTo = -1;
          for (int32_t y = 24; y < picture.height - 48; ++y)
            for (int32_t x = 0; x < picture.width; ++x) {
              const uint8_t* p = &picture.rgb[3 * (static_cast<size_t>(y) * picture.width + x)];
              if (p[0] < 64 && p[1] < 64 && p[2] < 64) {
                darkFrom = std::min(darkFrom, x);
                darkTo = std::max(darkTo, x);
              }
            }
          return darkTo - darkFrom > picture.width / 2;
        },
        10);
  };
  EXPECT_TRUE(boxShown("box.png")) << ReadText(root / "err.txt");

  // Enter closes the box, and no project is open.
  RunTool({"xdotool", "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return CountWindows("^Kemra Revuriz$", root) == 1; }, 20));
  EXPECT_EQ(ToolOutput({"xdotool", "getwindowname", frame}, root), "Kemra Revuriz\n");

  // The same error again, after the user chose File > Open... again, is
  // shown again; Exit ends the run.
  ASSERT_NO_FATAL_FAILURE(OpenByKeys(project));
  EXPECT_TRUE(boxShown("box-again.png"));
  RunTool({"xdotool", "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return CountWindows("^Kemra Revuriz$", root) == 1; }, 20));
  ASSERT_NO_FATAL_FAILURE(Exit());
}

// A dialog of the tool's own, as the save-changes question is one, waits
// for the person at the presenter (no test answers it there): still shown
// a while after it opened, Escape closes it, and the run goes on to Exit.
TEST_F(ProjectRoadTest, TheToolsDialogWaitsForThePersonsKey) {
  ASSERT_NO_FATAL_FAILURE(Start());
  EXPECT_TRUE(FileMenuItem(left, top, "e", root));
  EXPECT_FALSE(displaytest::FindDesktopWindow("^Editor Programs$", root, 20).empty());
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_EQ(CountWindows("^Editor Programs$", root), 1);
  RunTool({"xdotool", "key", "Escape"});
  EXPECT_TRUE(WaitUntil([&] { return CountWindows("^Editor Programs$", root) == 0; }, 20));
  ASSERT_NO_FATAL_FAILURE(Exit());
}

}  // namespace
