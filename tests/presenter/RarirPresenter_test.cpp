// The debugger, rarir --window, on a virtual display as a user drives it
// with xdotool. The page is the builder's preview page of the project
// sample beside the debug copy of the sample content (its scripts carry
// their debugging records). Without breakpoints the engine stops at the
// first line that runs: the main window and the debug frame then show on
// the display as the headless run's --screenshot pictures hold them, and
// F5 lets the cube turn. A document with a breakpoint stops there, showing
// the enabled marker with the stop arrow and the stopped method's rows as
// its picture holds them; Alt+F9, a click on the breakpoint's check box and
// OK disable it, and its marker turns hollow. The pictures are kept in
// KEMRA_PNG_DIR when it is set.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "presenter/DisplayTools.h"
#include "presenter/ToolRoad.h"
#include "support/PngReader.h"

namespace rarir_presenter {

namespace fs = std::filesystem;
using displaytest::DesktopWindowCorner;
using displaytest::FindDesktopWindow;
using displaytest::KeepPicture;
using displaytest::ReadText;
using displaytest::RunTool;
using displaytest::Spawn;
using displaytest::ToolOutput;
using displaytest::WaitFor;
using displaytest::WaitUntil;

constexpr int kBreakLine = 28;  // Clicker.ksc: if (stopped) { return true; }

// The main window's title once the stopped script is shown.
constexpr const char* kStoppedTitle = "^page\\.scp - Kemra Rarir - Clicker\\.ksc$";

// A strip of the main window holding the source view's margin: the
// splitter's right pane starts past the tree's 128 pixels, the splitter's
// bar and the frame's border: its 20-pixel margin lies 142 to 162 pixels
// from the window's left edge, the selection band after it.
constexpr int kMarginFrom = 140, kMarginTo = 161;
// The view's first row in the main window, below the toolbar (whose
// breakpoint buttons are red too).
constexpr int kViewTop = 72;

// A rectangle of a window's pixels.
struct Box {
  int32_t left = 0, top = 0, right = 0, bottom = 0;
};

// The player's picture in the debug frame: the page's control, 320 x 240
// pixels, at the page's margin inside the frame's client area.
constexpr int32_t kPlayerLeft = 16, kPlayerTop = 34, kPlayerWidth = 320, kPlayerHeight = 240;

constexpr Box kPlayer = {kPlayerLeft, kPlayerTop, kPlayerLeft + kPlayerWidth, kPlayerTop + kPlayerHeight};

// The value of the tree's second row (the local `now`) in the main window.
constexpr Box kNowValue = {58, 89, 136, 107};

// A drive-form path of a Linux path ("Z:" is "/").
std::string InDrive(const fs::path& path) {
  std::string out = "Z:";
  for (char c : path.string()) out += c == '/' ? '\\' : c;
  return out;
}

// A debugger document in the archive's byte layout: narrow strings (a
// length byte below 255, then the characters), 32-bit little-endian numbers.
class ScpWriter {
 public:
  void Text(const std::string& text) {
    bytes_ += static_cast<char>(text.size());
    bytes_ += text;
  }
  void Number(int32_t value) {
    for (int i = 0; i < 4; ++i) bytes_ += static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF);
  }
  const std::string& Bytes() const { return bytes_; }

 private:
  std::string bytes_;
};

// Whether a pixel is the markers' bright red (the disc's light side, the
// hollow circle's ring) or the dark red of the disc's shaded side.
bool Red(const uint8_t* p) { return p[0] > 160 && p[1] < 80 && p[2] < 80; }
bool DarkRed(const uint8_t* p) { return p[0] >= 96 && p[0] <= 160 && p[1] < 40 && p[2] < 40; }
// The stop arrow's yellow.
bool Yellow(const uint8_t* p) { return p[0] > 200 && p[1] > 200 && p[2] < 80; }

class RarirPresenter : public displaytest::ToolRoad {
 protected:
  void SetUp() override {
    MakeRoot("rarir-presenter", {"site", "shots"});
    // The page, and the debug copy of the sample content it names.
    fs::copy_file(KEMRA_PROJECT_SAMPLE_PAGE, root / "site" / "page.html");
    for (const auto& entry : fs::directory_iterator(KEMRA_DEBUG_SAMPLE_DIR))
      fs::copy_file(entry.path(), root / "site" / entry.path().filename());
  }
  // The headless run's pictures of `target` once its session settled: the
  // main window and the debug frame.
  void Pictures(const fs::path& target, const std::string& name, PngImage* main, PngImage* debug) {
    const fs::path shot = root / "shots" / (name + ".png");
    const fs::path debugShot = root / "shots" / (name + "-debug.png");
    const pid_t run =
        Spawn({KEMRA_RARIR_PROGRAM, "--desktop", name, "--screenshot", shot.string(), target.string()},
              Environment(), root / (name + ".out"), root / (name + ".err"));
    ASSERT_GT(run, 0);
    ASSERT_EQ(WaitFor(run, 120000), 0) << ReadText(root / (name + ".err"));
    ASSERT_TRUE(ReadPng(shot.string(), main)) << ReadText(root / (name + ".err"));
    ASSERT_TRUE(ReadPng(debugShot.string(), debug));
    KeepPicture(shot, "rarir-" + name + ".png");
    KeepPicture(debugShot, "rarir-" + name + "-debug.png");
  }

  // rarir --window on the target; the main window once it names the
  // stopped script, and the debug frame.
  void StartWindow(const fs::path& target) {
    StartTool({KEMRA_RARIR_PROGRAM, "--window", "--desktop", "rarirwin", target.string()}, "rarir",
              kStoppedTitle);
    if (HasFatalFailure()) {
      Screen("rarir-no-stop.png");
      std::string titles;
      for (const std::string& w : displaytest::DesktopWindows(".", root))
        titles += ToolOutput({"xdotool", "getwindowname", w}, root);
      ADD_FAILURE() << "the windows shown: " << titles;
      return;
    }
    debugFrame = FindDesktopWindow("^Debug: ", root, 30);
    ASSERT_FALSE(debugFrame.empty());
    DesktopWindowCorner(debugFrame, root, &debugLeft, &debugTop);
  }

  // Brings a desktop window above the others (the display has no window
  // manager to do it on a click) and waits until it shows the picture, the
  // pixels of `skip` (in the picture's coordinates) aside; the pixels
  // unlike in the last screen taken.
  int ShowsPicture(const std::string& window, const PngImage& picture, int x, int y, const std::string& keep,
                   Box skip = Box{}) {
    RunTool({"xdotool", "windowraise", window});
    int unlike = -1;
    WaitUntil(
        [&] {
          PngImage screen;
          RunTool({"import", "-window", "root", "PNG24:" + (root / "screen.png").string()});
          if (!ReadPng((root / "screen.png").string(), &screen)) return false;
          PngImage wanted = picture;
          for (int32_t py = skip.top; py < skip.bottom; ++py)
            for (int32_t px = skip.left; px < skip.right; ++px) {
              const int32_t sx = x + px, sy = y + py;
              if (sx < 0 || sy < 0 || sx >= screen.width || sy >= screen.height) continue;
              for (int c = 0; c < 3; ++c)
                wanted.rgb[3 * (static_cast<size_t>(py) * wanted.width + px) + c] =
                    screen.rgb[3 * (static_cast<size_t>(sy) * screen.width + sx) + c];
            }
          unlike = displaytest::UnlikePixels(wanted, screen, x, y);
          return unlike == 0;
        },
        30);
    KeepPicture(root / "screen.png", keep);
    return unlike;
  }

  // The screen now.
  PngImage Screen(const std::string& keep) {
    const fs::path path = root / "shots" / keep;
    RunTool({"import", "-window", "root", "PNG24:" + path.string()});
    PngImage shot;
    EXPECT_TRUE(ReadPng(path.string(), &shot));
    KeepPicture(path, keep);
    return shot;
  }

  // Pixels unlike between two screens in a rectangle (all of it when it
  // does not lie on both).
  static int Unlike(const PngImage& a, const PngImage& b, int x0, int y0, int width, int height) {
    if (x0 < 0 || y0 < 0 || x0 + width > std::min(a.width, b.width) ||
        y0 + height > std::min(a.height, b.height))
      return width * height;
    int unlike = 0;
    for (int y = y0; y < y0 + height; ++y)
      for (int x = x0; x < x0 + width; ++x) {
        const size_t at = 3 * (static_cast<size_t>(y) * a.width + x);
        if (a.rgb[at] != b.rgb[at] || a.rgb[at + 1] != b.rgb[at + 1] || a.rgb[at + 2] != b.rgb[at + 2])
          ++unlike;
      }
    return unlike;
  }

  // The user closes the main window twice: the first close ends the
  // session (its debug frame goes), the second asks to save the document,
  // answered with Enter (Yes), and the program ends with 0.
  void CloseTwice() {
    kill(tool, SIGTERM);
    EXPECT_TRUE(WaitUntil([&] { return displaytest::DesktopWindows("^Debug: ", root).empty(); }, 30));
    kill(tool, SIGTERM);
    EXPECT_FALSE(FindDesktopWindow("^KemraRarir$", root, 30).empty()) << "no question to save";
    RunTool({"xdotool", "mousemove", std::to_string(left + 300), std::to_string(top + 200)});
    RunTool({"xdotool", "key", "Return"});
    EXPECT_EQ(WaitFor(tool, 30000), 0) << ReadText(root / "rarir.err");
    tool = -1;
  }

  // Pixels of the source view's margin in the main window's rows on the
  // screen that pass the test.
  template <typename F>
  int MarginPixels(const PngImage& screen, F pass) {
    int count = 0;
    for (int y = top + kViewTop; y < top + 460 && y < screen.height; ++y)
      for (int x = left + kMarginFrom; x < left + kMarginTo && x < screen.width; ++x)
        if (pass(&screen.rgb[3 * (static_cast<size_t>(y) * screen.width + x)])) ++count;
    return count;
  }

  std::string debugFrame;
  int debugLeft = -1, debugTop = -1;
};

// The list view's client corner in the Breakpoints dialog's picture: the
// first row below the condition's edit (which ends above 37 % of the
// height, the list starting below it) where a run of at least 100 white
// pixels starts in the left half, and where that run starts.
bool ListCorner(const PngImage& dialog, int* x, int* y) {
  for (int row = dialog.height * 37 / 100; row < dialog.height; ++row) {
    int run = 0;
    for (int col = 0; col < dialog.width / 2; ++col) {
      const uint8_t* p = &dialog.rgb[3 * (static_cast<size_t>(row) * dialog.width + col)];
      run = p[0] == 255 && p[1] == 255 && p[2] == 255 ? run + 1 : 0;
      if (run == 100) {
        *x = col - 99;
        *y = row;
        return true;
      }
    }
  }
  return false;
}

TEST_F(RarirPresenter, AtTheFirstLineItShowsAsItsScreenshotsAndF5TurnsTheCube) {
  const fs::path page = root / "site" / "page.html";
  PngImage main, debug;
  ASSERT_NO_FATAL_FAILURE(Pictures(page, "first", &main, &debug));
  ASSERT_NO_FATAL_FAILURE(StartWindow(page));

  EXPECT_EQ(ShowsPicture(frame, main, left, top, "rarir-first-display.png"), 0);
  // The player's own area is left out: whether the control painted its
  // background before the script's first line stopped the debug thread
  // (white or black there) differs from run to run.
  EXPECT_EQ(ShowsPicture(debugFrame, debug, debugLeft, debugTop, "rarir-first-debug-display.png", kPlayer),
            0);

  // F5 on the main window: the engine runs, the cube shows in the player's
  // picture (black at the stop) and turns: a later screen differs there.
  RunTool({"xdotool", "windowraise", frame});
  RunTool({"xdotool", "mousemove", std::to_string(left + 300), std::to_string(top + 200)});
  RunTool({"xdotool", "key", "F5"});
  RunTool({"xdotool", "windowraise", debugFrame});
  PngImage earlier, later;
  // Pixels of the player's picture on the screen unlike the stop's picture
  // of the frame alone, and unlike an earlier screen.
  const auto unlikeStop = [&](const PngImage& now) {
    if (debugLeft < 0 || debugTop < 0 || debugLeft + kPlayerLeft + kPlayerWidth > now.width ||
        debugTop + kPlayerTop + kPlayerHeight > now.height || debug.width < kPlayerLeft + kPlayerWidth ||
        debug.height < kPlayerTop + kPlayerHeight)
      return 0;
    int unlike = 0;
    for (int32_t y = kPlayerTop; y < kPlayerTop + kPlayerHeight; ++y)
      for (int32_t x = kPlayerLeft; x < kPlayerLeft + kPlayerWidth; ++x) {
        const uint8_t* a = &debug.rgb[3 * (static_cast<size_t>(y) * debug.width + x)];
        const uint8_t* b = &now.rgb[3 * (static_cast<size_t>(debugTop + y) * now.width + debugLeft + x)];
        if (a[0] != b[0] || a[1] != b[1] || a[2] != b[2]) ++unlike;
      }
    return unlike;
  };
  const auto unlikeEarlier = [&](const PngImage& now) {
    return Unlike(earlier, now, debugLeft + kPlayerLeft, debugTop + kPlayerTop, kPlayerWidth, kPlayerHeight);
  };
  EXPECT_TRUE(WaitUntil(
      [&] {
        earlier = Screen("rarir-running-1.png");
        return earlier.width > 0 && unlikeStop(earlier) > 200;
      },
      30))
      << "the cube did not show";
  EXPECT_TRUE(WaitUntil(
      [&] {
        later = Screen("rarir-running-2.png");
        return later.width > 0 && unlikeEarlier(later) > 200;
      },
      30))
      << "the cube did not turn";

  ASSERT_NO_FATAL_FAILURE(CloseTwice());
  const std::string saved = ReadText(root / "site" / "page.scp");
  const std::string pageName = InDrive(root / "site" / "page.html");
  EXPECT_EQ(saved.substr(0, 1 + pageName.size()), static_cast<char>(pageName.size()) + pageName);
}

// Content built without debug records never stops at a line: the picture
// still comes (the program asks again on its own timer and, past its time
// bound, takes the windows as they stand) and the program ends.
TEST_F(RarirPresenter, ContentWithoutDebugRecordsStillGivesItsScreenshot) {
  const fs::path site = root / "plain";
  fs::create_directories(site);
  for (const auto& entry : fs::directory_iterator(fs::path(KEMRA_PROJECT_SAMPLE_PAGE).parent_path()))
    fs::copy_file(entry.path(), site / entry.path().filename());
  const fs::path shot = root / "shots" / "plain.png";
  const pid_t run = Spawn({KEMRA_RARIR_PROGRAM, "--desktop", "plain", "--screenshot", shot.string(),
                           (site / "default.html").string()},
                          Environment(), root / "plain.out", root / "plain.err");
  ASSERT_GT(run, 0);
  ASSERT_EQ(WaitFor(run, 120000), 0) << ReadText(root / "plain.err");
  PngImage main;
  EXPECT_TRUE(ReadPng(shot.string(), &main)) << ReadText(root / "plain.err");
  KeepPicture(shot, "rarir-plain.png");
}

TEST_F(RarirPresenter, ABreakpointStopsThereAndTheDialogDisablesIt) {
  // The document: the page, the sample's sources as the script folder, the
  // debug frame's rectangle, Clicker.ksc and its enabled breakpoint.
  ScpWriter scp;
  scp.Text(InDrive(root / "site" / "page.html"));
  scp.Text(InDrive(KEMRA_SAMPLE_SOURCES));
  for (int32_t edge : {0, 0, 640, 480}) scp.Number(edge);
  scp.Number(1);
  scp.Text(InDrive(fs::path(KEMRA_SAMPLE_SOURCES) / "Clicker.ksc"));
  scp.Number(1);
  for (int32_t field : {0, kBreakLine, 1}) scp.Number(field);
  const fs::path document = root / "site" / "page.scp";
  std::ofstream(document, std::ios::binary) << scp.Bytes();

  PngImage main, debug;
  ASSERT_NO_FATAL_FAILURE(Pictures(document, "breakpoint", &main, &debug));
  ASSERT_NO_FATAL_FAILURE(StartWindow(document));
  // The local `now` holds the view's clock, which differs from run to run:
  // its value in the tree's second row is left out.
  EXPECT_EQ(ShowsPicture(frame, main, left, top, "rarir-breakpoint-display.png", kNowValue), 0);

  // The stop line's margin: the red disc, shaded, with the yellow arrow.
  PngImage screen = Screen("rarir-breakpoint-enabled.png");
  EXPECT_GT(MarginPixels(screen, Red), 10);
  EXPECT_GT(MarginPixels(screen, DarkRed), 10);
  EXPECT_GT(MarginPixels(screen, Yellow), 10);

  // Alt+F9: the Breakpoints dialog; a click on the breakpoint's check box
  // (the left of its row) and OK (Enter).
  RunTool({"xdotool", "mousemove", std::to_string(left + 300), std::to_string(top + 200)});
  RunTool({"xdotool", "key", "alt+F9"});
  const std::string dialog = FindDesktopWindow("^Breakpoints$", root, 30);
  ASSERT_FALSE(dialog.empty()) << ReadText(root / "rarir.err");
  const fs::path dialogShot = root / "shots" / "dialog.png";
  PngImage dialogPicture;
  int listX = -1, listY = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        dialogPicture = PngImage{};
        RunTool({"import", "-window", dialog, "PNG24:" + dialogShot.string()});
        return ReadPng(dialogShot.string(), &dialogPicture) && ListCorner(dialogPicture, &listX, &listY);
      },
      20));
  KeepPicture(dialogShot, "rarir-breakpoints-dialog.png");
  int dialogLeft = -1, dialogTop = -1;
  DesktopWindowCorner(dialog, root, &dialogLeft, &dialogTop);
  RunTool({"xdotool", "mousemove", std::to_string(dialogLeft + listX + 8),
           std::to_string(dialogTop + listY + 8), "click", "1"});
  // The click has taken when the row's check box is drawn empty: only then
  // does Return go to the dialog (a loaded machine may take a while).
  EXPECT_TRUE(WaitUntil(
      [&] {
        PngImage now;
        RunTool({"import", "-window", dialog, "PNG24:" + dialogShot.string()});
        return ReadPng(dialogShot.string(), &now) && now.rgb != dialogPicture.rgb;
      },
      20));
  RunTool({"xdotool", "key", "Return"});
  EXPECT_TRUE(WaitUntil([&] { return displaytest::DesktopWindows("^Breakpoints$", root).empty(); }, 20));

  // The marker turns hollow: the disc's fill is gone, its ring and the
  // arrow stay.
  EXPECT_TRUE(WaitUntil(
      [&] {
        screen = Screen("rarir-breakpoint-disabled.png");
        return MarginPixels(screen, DarkRed) == 0;
      },
      20));
  EXPECT_GT(MarginPixels(screen, Red), 10);
  EXPECT_GT(MarginPixels(screen, Yellow), 10);

  // Saved on the way out, the breakpoint is kept disabled: its script,
  // line and state close the file.
  ASSERT_NO_FATAL_FAILURE(CloseTwice());
  ScpWriter tail;
  for (int32_t field : {0, kBreakLine, 0}) tail.Number(field);
  const std::string saved = ReadText(document);
  ASSERT_GE(saved.size(), 12u);
  EXPECT_EQ(saved.substr(saved.size() - 12), tail.Bytes());
}

}  // namespace rarir_presenter
