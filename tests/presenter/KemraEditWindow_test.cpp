// KemraEdit --window on a virtual display with the sample's Clicker.ksc: the
// desktop shows the main window as its headless pixels are (the same
// program's --screenshot of the same file), text typed with xdotool goes
// into the document and the line-and-column pane follows the caret; saved
// with Ctrl+S and the caret back at the start, the window is the headless
// picture of the saved file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

namespace fs = std::filesystem;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::Spawn;
using displaytest::WaitFor;

// The bottom rows of a picture (the status bar's), as a picture of their own.
PngImage BottomRows(const PngImage& picture, int32_t rows) {
  PngImage out = picture;
  out.height = rows;
  out.rgb.assign(picture.rgb.end() - static_cast<ptrdiff_t>(3) * picture.width * rows, picture.rgb.end());
  return out;
}

// The status bar's height in the window's pictures: the line-and-column
// pane's text lies in it.
constexpr int32_t kStatusRows = 20;

class KemraEditWindowTest : public testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("kemraedit-window-" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    // The settings (the colour table) of these runs only.
    env = {{"XDG_RUNTIME_DIR", (root / "runtime").string()}, {"XDG_CONFIG_HOME", (root / "config").string()}};
    script = root / "Clicker.ksc";
    fs::copy_file(KEMRA_CLICKER_SCRIPT, script);
  }
  void TearDown() override {
    if (!std::getenv("KEMRA_EDIT_KEEP")) fs::remove_all(root);
  }
  // The headless picture of the main window with the script open.
  bool Headless(const std::string& name, PngImage* picture) {
    const fs::path file = root / (name + ".png");
    const pid_t shot =
        Spawn({KEMRA_EDIT_PROGRAM, "--desktop", "shot", "--screenshot", file.string(), script.string()}, env,
              root / "shot-out.txt", root / "shot-err.txt");
    EXPECT_EQ(WaitFor(shot, 30000), 0) << ReadText(root / "shot-err.txt");
    displaytest::KeepPicture(file, "kemraedit-" + name + ".png");
    return ReadPng(file.string(), picture);
  }
  fs::path root;
  fs::path script;
  std::vector<std::pair<std::string, std::string>> env;
};

TEST_F(KemraEditWindowTest, TheWindowIsItsHeadlessPictureAndTakesTypedText) {
  PngImage opened;
  ASSERT_TRUE(Headless("opened", &opened));
  EXPECT_GE(opened.width, 400);
  const std::string original = ReadText(script);

  const pid_t editor = Spawn({KEMRA_EDIT_PROGRAM, "--window", "--desktop", "shown", script.string()}, env,
                             root / "out.txt", root / "err.txt");
  ASSERT_GT(editor, 0);
  const std::string window = displaytest::FindDesktopWindow("Kemra Script Editor$", root, 20);
  ASSERT_FALSE(window.empty()) << ReadText(root / "err.txt");
  int left = -1, top = -1;
  std::string geometry;
  displaytest::DesktopWindowCorner(window, root, &left, &top, &geometry);
  EXPECT_EQ(displaytest::WaitForPicture(opened, left, top, root, 30), 0) << geometry;

  // Typed at the start of the first line: the status bar's pane shows
  // column 4 then, unlike the picture's column 1.
  RunTool({"xdotool", "windowfocus", "--sync", window});
  RunTool({"xdotool", "key", "--window", window, "ctrl+Home"});
  RunTool({"xdotool", "type", "--window", window, "abc"});
  const PngImage statusOpened = BottomRows(opened, kStatusRows);
  const int32_t statusTop = top + opened.height - kStatusRows;
  EXPECT_TRUE(displaytest::WaitUntil(
      [&] { return displaytest::WaitForPicture(statusOpened, left, statusTop, root, 0) > 0; }, 10))
      << "the pane follows the caret";
  RunTool({"xdotool", "key", "--window", window, "ctrl+s"});
  EXPECT_TRUE(displaytest::WaitUntil([&] { return ReadText(script) == "abc" + original; }, 20))
      << "the document holds the typed text";
  PngImage saved;
  ASSERT_TRUE(Headless("saved", &saved));
  // The caret back at the start: the window is the saved file's picture, its
  // pane "Ln 1, Col 1" again.
  RunTool({"xdotool", "key", "--window", window, "Home"});
  EXPECT_EQ(displaytest::WaitForPicture(saved, left, top, root, 30), 0);
  displaytest::KeepPicture(root / "screen.png", "kemraedit-window.png");

  RunTool({"xdotool", "key", "alt+F4"});
  if (WaitFor(editor, 20000) < 0) kill(editor, SIGKILL);
}

// Options > Colors (F10 to the menu bar, on to Options, C): "Comment" chosen in the item list, its
// foreground set to "System Text Color" and OK pressed. The view repaints
// with black comments, as the headless start on the stored table draws them.
TEST_F(KemraEditWindowTest, TheColorsDialogRecoloursTheView) {
  PngImage opened;
  ASSERT_TRUE(Headless("opened", &opened));
  const pid_t editor = Spawn({KEMRA_EDIT_PROGRAM, "--window", "--desktop", "shown", script.string()}, env,
                             root / "out.txt", root / "err.txt");
  ASSERT_GT(editor, 0);
  const std::string window = displaytest::FindDesktopWindow("Kemra Script Editor$", root, 20);
  ASSERT_FALSE(window.empty()) << ReadText(root / "err.txt");
  int left = -1, top = -1;
  displaytest::DesktopWindowCorner(window, root, &left, &top);
  ASSERT_EQ(displaytest::WaitForPicture(opened, left, top, root, 30), 0);

  RunTool({"xdotool", "windowfocus", "--sync", window});
  // F10 opens the bar's first menu; three to the right is Options.
  RunTool({"xdotool", "key", "F10", "Right", "Right", "Right"});
  RunTool({"xdotool", "key", "c"});
  const std::string dialog = displaytest::FindDesktopWindow("^Colors$", root, 20);
  ASSERT_FALSE(dialog.empty()) << ReadText(root / "err.txt");
  // The item list has the focus: six rows down is "Comment"; Tab to the
  // foreground combo, two entries up from its own colour to the system's
  // text colour; Return is OK.
  for (int i = 0; i < 6; ++i) RunTool({"xdotool", "key", "Down"});
  RunTool({"xdotool", "key", "Tab"});
  RunTool({"xdotool", "key", "Up"});
  RunTool({"xdotool", "key", "Up"});
  RunTool({"xdotool", "key", "Return"});
  EXPECT_TRUE(
      displaytest::WaitUntil([&] { return displaytest::DesktopWindows("^Colors$", root).empty(); }, 20));

  PngImage recoloured;
  ASSERT_TRUE(Headless("recoloured", &recoloured));
  EXPECT_NE(recoloured.rgb, opened.rgb) << "the stored table changed the comments";
  EXPECT_EQ(displaytest::WaitForPicture(recoloured, left, top, root, 30), 0);
  displaytest::KeepPicture(root / "screen.png", "kemraedit-colors-window.png");

  RunTool({"xdotool", "key", "alt+F4"});
  if (WaitFor(editor, 20000) < 0) kill(editor, SIGKILL);
}

}  // namespace
