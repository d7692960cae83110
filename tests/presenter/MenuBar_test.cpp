// A titled window with its menu bar on a real (virtual) display: the
// desktop shows the window's caption, frame and bar as its pixels hold
// them; a click on the bar opens the popup above the window and a click on
// an item sends its command; F10 and Alt with a letter open the bar's
// menus; a drag of the caption moves the window. Run by with-display.sh
// under xvfb-run.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/Presenter.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

using displaytest::RunTool;

// lParam is not kept, so a WM_MOVE entry shows only that a move was heard; the drag test reads the
// position from GetWindowRect instead.
struct Heard {
  uint32_t message;
  WPARAM wParam;
};
// Global because the window procedure is a plain function with no access to the fixture; SetUp
// empties it, so no test sees another's messages.
std::vector<Heard> g_heard;

// Recording is a side effect only: every message still goes to DefWindowProcA, whose result is
// returned.
LRESULT MenuBarProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_COMMAND || message == WM_MOVE || message == WM_INITMENU || message == WM_INITMENUPOPUP)
    g_heard.push_back(Heard{message, wParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

class MenuBarPresenterTest : public ::testing::Test {
 protected:
  // One presenter serves the whole suite; SetUp checks that it runs, so a failed start shows in
  // each test with its error text.
  static void SetUpTestSuite() { platform::StartPresenter(); }
  static void TearDownTestSuite() { platform::StopPresenter(); }

  void SetUp() override {
    ASSERT_TRUE(platform::PresenterRunning()) << platform::PresenterError();
    WNDCLASSA c{};
    c.lpfnWndProc = MenuBarProc;
    c.lpszClassName = "MenuBarPresenterTest";
    // A class brush given as a system colour is the colour's index plus one, which keeps index 0
    // apart from "no brush".
    c.hbrBackground = static_cast<uint32_t>(COLOR_APPWORKSPACE + 1);
    RegisterClassA(&c);
    // The tests rely on this layout: File is bar position 0 and Edit is 1, and the ids 40017 and
    // 40200 are the commands they expect.
    const HMENU bar = CreateMenu();
    const HMENU file = CreatePopupMenu();
    AppendMenuA(file, MF_STRING, 40001, "&New\tCtrl+N");
    AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(file, MF_STRING, 40017, "E&xit");
    const HMENU edit = CreatePopupMenu();
    AppendMenuA(edit, MF_STRING | MF_GRAYED, 40010, "&Undo\tCtrl+Z");
    AppendMenuA(edit, MF_STRING | MF_CHECKED, 40200, "&Snap");
    AppendMenuA(bar, MF_POPUP, file, "&File");
    AppendMenuA(bar, MF_POPUP, edit, "&Edit");
    window_ = CreateWindowExA(0, "MenuBarPresenterTest", "Menu bar test", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                              120, 90, 320, 200, 0, bar, 0, nullptr);
    ASSERT_NE(window_, 0u);
    // The key tests run xdotool without naming a window, so the keys go to whichever window has
    // the focus.
    SetForegroundWindow(window_);
    // Cleared last, so that messages from creating and activating the window don't count as a
    // test's own.
    g_heard.clear();
  }
  void TearDown() override {
    // A failed ASSERT can leave a test with its popup still open, so the menu is closed before its
    // owner goes. The class is unregistered after the window is destroyed, and the next SetUp
    // registers the same name again.
    platform::CancelMenu();
    DestroyWindow(window_);
    platform::PresenterTurn();
    UnregisterClassA("MenuBarPresenterTest", 0);
  }

  // Runs for the full time, with no early end. xdotool is a separate process, so its input has an
  // effect only once the presenter has taken its turn and the queued messages are dispatched here;
  // each simulated input is therefore followed by a Pump before anything is checked.
  void Pump(int milliseconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < until) {
      platform::PresenterTurn();
      MSG m;
      while (PeekMessageA(&m, 0, 0, 0, PM_REMOVE)) {
        TranslateMessage(&m);
        DispatchMessageA(&m);
      }
      platform::PresenterWait(10);
    }
  }

  // PNG24 makes import write plain RGB, three bytes a pixel, as CountUnlike reads it. The process
  // id keeps parallel runs from sharing the file, and a copy is kept only if a name is given and
  // KEMRA_KEEP_SHOTS is set. The checks are EXPECTs because ASSERT can't be used in a function
  // that returns a value.
  PngImage Screenshot(const std::string& keep = "") {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kemra-menubar-" + std::to_string(getpid()) + ".png"))
            .string();
    PngImage shot;
    EXPECT_EQ(RunTool({"import", "-window", "root", "PNG24:" + path}), 0);
    EXPECT_TRUE(ReadPng(path, &shot));
    if (!keep.empty() && std::getenv("KEMRA_KEEP_SHOTS"))
      std::filesystem::copy_file(path, keep, std::filesystem::copy_options::overwrite_existing);
    std::filesystem::remove(path);
    return shot;
  }

  // Pixels of the window's whole picture on the screenshot unlike its pixels now.
  static int CountUnlike(const PngImage& shot, HWND window) {
    int32_t left = 0, top = 0;
    EXPECT_TRUE(platform::PresenterWindowPlace(window, &left, &top));
    platform::WindowPixelsView pixels{};
    EXPECT_TRUE(platform::WindowFramePixels(window, &pixels));
    // -1 rather than 0, so a window without pixels can't pass as a perfect match.
    if (!pixels.bits) return -1;
    int unlike = 0;
    for (int32_t y = 0; y < pixels.height; ++y)
      for (int32_t x = 0; x < pixels.width; ++x) {
        const int32_t sx = left + x, sy = top + y;
        // A pixel beyond the screenshot's edge counts as unlike, which also keeps the index below
        // within the picture.
        if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) {
          ++unlike;
          continue;
        }
        // Screenshot rows follow each other without padding: at width 640, the point (10, 2)
        // starts at byte 3 * (2 * 640 + 10) = 3870.
        const uint8_t* p = &shot.rgb[3 * (static_cast<size_t>(sy) * shot.width + sx)];
        const uint32_t want =
            reinterpret_cast<const uint32_t*>(pixels.bits + static_cast<size_t>(y) * pixels.rowBytes)[x];
        // The window's pixel holds red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7, so
        // 0x00C08040 matches the bytes C0, 80, 40; the top byte is not compared.
        if (p[0] != ((want >> 16) & 0xFF) || p[1] != ((want >> 8) & 0xFF) || p[2] != (want & 0xFF)) ++unlike;
      }
    return unlike;
  }

  // A screen point on the bar item at the position.
  POINT BarItemPoint(int32_t position) {
    RECT place{};
    GetWindowRect(window_, &place);
    POINT client{0, 0};
    ClientToScreen(window_, &client);
    // The bar lies directly above the client area, so half its height up from the client's top is
    // its middle row.
    const int32_t y = client.y - platform::kMenuBarHeight / 2;
    // Tries each column from the left until the hit test names the item, then goes 6 pixels
    // further in, off its edge. MenuBarItemAt takes points relative to the window's corner, while
    // the result is in screen coordinates.
    for (int32_t x = place.left; x < place.right; ++x)
      if (platform::MenuBarItemAt(window_, POINT{x - place.left, y - place.top}) == position)
        return POINT{x + 6, y};
    ADD_FAILURE() << "no bar item " << position;
    return POINT{0, 0};
  }

  // True means only that xdotool ran; the click is handled in the Pump that follows.
  static bool Click(const POINT& at) {
    return RunTool({"xdotool", "mousemove", std::to_string(at.x), std::to_string(at.y), "click", "1"}) == 0;
  }

  // Keeps the order and any repeats, so comparing with a one-element list also fails on a command
  // sent twice.
  std::vector<uint32_t> Commands() const {
    std::vector<uint32_t> out;
    for (const Heard& h : g_heard)
      if (h.message == WM_COMMAND) out.push_back(static_cast<uint32_t>(h.wParam));
    return out;
  }

  HWND window_ = 0;
};

TEST_F(MenuBarPresenterTest, CaptionAndBarShowAsThePixelsHoldThem) {
  Pump(500);
  const PngImage shot = Screenshot("menubar-window.png");
  ASSERT_GT(shot.width, 0);
  EXPECT_EQ(CountUnlike(shot, window_), 0);
  // The bar's text: dark pixels on the menu face inside the bar's rows.
  platform::WindowPixelsView pixels{};
  ASSERT_TRUE(platform::WindowFramePixels(window_, &pixels));
  POINT offset{};
  ASSERT_TRUE(platform::WindowClientOffset(window_, &offset));
  int32_t dark = 0;
  // The bar's rows end where the client area starts; only the first 60 columns are searched, and a
  // pixel is dark when its lowest byte, blue, is under 80.
  for (int32_t y = offset.y - platform::kMenuBarHeight; y < offset.y; ++y)
    for (int32_t x = offset.x; x < offset.x + 60; ++x) {
      const uint32_t p =
          reinterpret_cast<const uint32_t*>(pixels.bits + static_cast<size_t>(y) * pixels.rowBytes)[x];
      dark += (p & 0xFF) < 80 ? 1 : 0;
    }
  EXPECT_GT(dark, 20);
}

TEST_F(MenuBarPresenterTest, ABarClickOpensThePopupAndAnItemSendsItsCommand) {
  Pump(500);
  ASSERT_TRUE(Click(BarItemPoint(0)));
  Pump(400);
  platform::MenuShown shown;
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  EXPECT_EQ(shown.owner, window_);
  EXPECT_EQ(shown.barPosition, 0);
  // The popup lies on the desktop below the bar, above the window.
  int32_t left = 0, top = 0;
  ASSERT_TRUE(platform::PresenterWindowPlace(shown.window, &left, &top));
  POINT client{0, 0};
  ClientToScreen(window_, &client);
  EXPECT_EQ(top, client.y);
  const PngImage shot = Screenshot("menubar-popup.png");
  EXPECT_EQ(CountUnlike(shot, shown.window), 0);

  RECT exit{};
  ASSERT_TRUE(platform::MenuItemScreenRect(40017, &exit));
  ASSERT_TRUE(Click(POINT{(exit.left + exit.right) / 2, (exit.top + exit.bottom) / 2}));
  Pump(400);
  EXPECT_FALSE(platform::OpenMenuShown(nullptr));
  EXPECT_EQ(Commands(), std::vector<uint32_t>{40017});
}

TEST_F(MenuBarPresenterTest, F10AndAltLetterOpenTheBarsMenus) {
  Pump(500);
  ASSERT_EQ(RunTool({"xdotool", "key", "F10"}), 0);
  Pump(400);
  platform::MenuShown shown;
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  EXPECT_EQ(shown.barPosition, 0);
  // A single Escape must close the menu entirely, so that Alt+E starts with none open; it must
  // also send no command, as the list at the end holds only 40200.
  ASSERT_EQ(RunTool({"xdotool", "key", "Escape"}), 0);
  Pump(300);
  EXPECT_FALSE(platform::OpenMenuShown(nullptr));

  ASSERT_EQ(RunTool({"xdotool", "key", "alt+e"}), 0);
  Pump(400);
  ASSERT_TRUE(platform::OpenMenuShown(&shown));
  EXPECT_EQ(shown.barPosition, 1);
  // The underlined letter of an item chooses it.
  ASSERT_EQ(RunTool({"xdotool", "key", "s"}), 0);
  Pump(400);
  EXPECT_FALSE(platform::OpenMenuShown(nullptr));
  EXPECT_EQ(Commands(), std::vector<uint32_t>{40200});
}

TEST_F(MenuBarPresenterTest, ACaptionDragMovesTheWindow) {
  Pump(500);
  RECT before{};
  GetWindowRect(window_, &before);
  const int32_t x = before.left + 60, y = before.top + 10;  // on the caption
  // Press, move and release are separate runs with a Pump between them, so the window handles the
  // press before the pointer moves.
  ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "mousedown", "1"}), 0);
  Pump(200);
  ASSERT_EQ(RunTool({"xdotool", "mousemove", std::to_string(x + 40), std::to_string(y + 30)}), 0);
  Pump(200);
  ASSERT_EQ(RunTool({"xdotool", "mouseup", "1"}), 0);
  Pump(400);
  RECT after{};
  GetWindowRect(window_, &after);
  EXPECT_EQ(after.left, before.left + 40);
  EXPECT_EQ(after.top, before.top + 30);
  // The number of WM_MOVE messages during a drag is left open; one is enough.
  bool moved = false;
  for (const Heard& h : g_heard) moved = moved || h.message == WM_MOVE;
  EXPECT_TRUE(moved);
  int32_t left = 0, top = 0;
  // The presenter's place on the desktop must agree with the window's own rectangle, not just one
  // of them change.
  ASSERT_TRUE(platform::PresenterWindowPlace(window_, &left, &top));
  EXPECT_EQ(left, after.left);
  EXPECT_EQ(top, after.top);
}

}  // namespace
