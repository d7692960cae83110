// The presenter on a real (virtual) display: a test pattern drawn into a
// window's pixels shows on the screen as a screenshot of the whole display
// sees it, changed rows follow on the next turn, and a click and keys typed
// by xdotool arrive as the window messages of the window under them. Run
// by with-display.sh under xvfb-run.
#include "platform/Presenter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/AudioSink.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "presenter/DisplayTools.h"
#include "support/PngReader.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

using displaytest::RunTool;

struct Seen {
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Seen> g_seen;

LRESULT RecordingProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message >= WM_KEYDOWN && message <= WM_MOUSEWHEEL) g_seen.push_back(Seen{message, wParam, lParam});
  if (message == WM_CLOSE) g_seen.push_back(Seen{message, wParam, lParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

// The pattern: four coloured quadrants, a grey ramp along the bottom rows.
uint32_t Pattern(int32_t x, int32_t y) {
  if (y >= kHeight - 16) return static_cast<uint32_t>(x * 255 / (kWidth - 1)) * 0x010101u;
  static const uint32_t quadrants[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  return quadrants[(y >= kHeight / 2 ? 2 : 0) + (x >= kWidth / 2 ? 1 : 0)];
}

class PresenterTest : public ::testing::Test {
 protected:
  // One presenter for the tests, as a program has one: the tests' windows
  // come and go under it.
  static void SetUpTestSuite() { platform::StartPresenter(); }
  static void TearDownTestSuite() { platform::StopPresenter(); }

  void SetUp() override {
    ASSERT_TRUE(platform::PresenterRunning()) << platform::PresenterError();
    WNDCLASSA c{};
    c.lpfnWndProc = RecordingProc;
    c.lpszClassName = "PresenterTest";
    RegisterClassA(&c);
    window_ = CreateWindowExA(0, "PresenterTest", "Presenter test", WS_VISIBLE, 0, 0, kWidth, kHeight, 0, 0,
                              0, nullptr);
    ASSERT_NE(window_, 0u);
    ASSERT_TRUE(platform::WindowPixels(window_, &pixels_));
    for (int32_t y = 0; y < kHeight; ++y)
      for (int32_t x = 0; x < kWidth; ++x) SetPixel(x, y, Pattern(x, y));
    g_seen.clear();
  }
  void TearDown() override {
    DestroyWindow(window_);
    platform::PresenterTurn();
    UnregisterClassA("PresenterTest", 0);
  }

  void SetPixel(int32_t x, int32_t y, uint32_t rgb) {
    auto* row = reinterpret_cast<uint32_t*>(pixels_.bits + static_cast<size_t>(y) * pixels_.rowBytes);
    row[x] = rgb;
  }

  // Turns of the message loop for a while: the presenter, then the messages.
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

  // The whole display through ImageMagick, and where the window lies on it.
  PngImage Screenshot() {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kemra-presenter-" + std::to_string(getpid()) + ".png"))
            .string();
    PngImage shot;
    EXPECT_EQ(RunTool({"import", "-window", "root", "PNG24:" + path}), 0);
    EXPECT_TRUE(ReadPng(path, &shot));
    std::filesystem::remove(path);
    return shot;
  }

  // Pixels of the window's picture on the screenshot unlike its pixels now.
  int CountUnlike(const PngImage& shot) {
    int32_t left = 0, top = 0;
    EXPECT_TRUE(platform::PresenterWindowPlace(window_, &left, &top));
    int unlike = 0;
    for (int32_t y = 0; y < kHeight; ++y) {
      for (int32_t x = 0; x < kWidth; ++x) {
        const int32_t sx = left + x, sy = top + y;
        if (sx < 0 || sy < 0 || sx >= shot.width || sy >= shot.height) {
          ++unlike;
          continue;
        }
        const uint8_t* p = &shot.rgb[3 * (static_cast<size_t>(sy) * shot.width + sx)];
        const uint32_t want =
            reinterpret_cast<const uint32_t*>(pixels_.bits + static_cast<size_t>(y) * pixels_.rowBytes)[x];
        if (p[0] != ((want >> 16) & 0xFF) || p[1] != ((want >> 8) & 0xFF) || p[2] != (want & 0xFF)) ++unlike;
      }
    }
    return unlike;
  }

  // The messages of the kinds given, in the order they came.
  static std::vector<Seen> SeenOf(std::initializer_list<uint32_t> kinds) {
    std::vector<Seen> out;
    for (const Seen& s : g_seen)
      for (uint32_t k : kinds)
        if (s.message == k) out.push_back(s);
    return out;
  }

  HWND window_ = 0;
  platform::WindowPixelsView pixels_{};
};

TEST_F(PresenterTest, PatternShowsOnTheScreenAndChangedRowsFollow) {
  Pump(500);
  PngImage shot = Screenshot();
  ASSERT_GT(shot.width, 0);
  EXPECT_EQ(CountUnlike(shot), 0);

  // The sound sink starts and ends SDL's audio through the same start-up,
  // and leaves the display as it was.
  const std::string sound = (std::filesystem::temp_directory_path() / "kemra-presenter-sound.raw").string();
  setenv("SDL_DISKAUDIOFILE", sound.c_str(), 1);
  EXPECT_TRUE(platform::OpenAudioSink());
  platform::CloseAudioSink();
  std::filesystem::remove(sound);
  unsetenv("SDL_DISKAUDIOFILE");

  for (int32_t y = 40; y < 60; ++y)
    for (int32_t x = 10; x < 150; ++x) SetPixel(x, y, 0x336699);
  Pump(300);
  shot = Screenshot();
  EXPECT_EQ(CountUnlike(shot), 0);
}

TEST_F(PresenterTest, ClickAndKeysArriveAsWindowMessages) {
  Pump(500);
  int32_t left = 0, top = 0;
  ASSERT_TRUE(platform::PresenterWindowPlace(window_, &left, &top));
  const int32_t x = 37, y = 25;
  ASSERT_EQ(
      RunTool({"xdotool", "mousemove", std::to_string(left + x), std::to_string(top + y), "click", "1"}), 0);
  Pump(300);
  ASSERT_EQ(RunTool({"xdotool", "key", "a", "shift+b", "Return", "Left"}), 0);
  Pump(300);
  ASSERT_EQ(RunTool({"xdotool", "click", "4"}), 0);  // the wheel turned away from the user
  Pump(300);

  const std::vector<Seen> buttons = SeenOf({WM_LBUTTONDOWN, WM_LBUTTONUP});
  ASSERT_EQ(buttons.size(), 2u);
  EXPECT_EQ(buttons[0].message, WM_LBUTTONDOWN);
  EXPECT_EQ(buttons[0].lParam, MAKELPARAM(x, y));
  EXPECT_EQ(buttons[0].wParam & MK_LBUTTON, MK_LBUTTON);
  EXPECT_EQ(buttons[1].message, WM_LBUTTONUP);
  EXPECT_EQ(buttons[1].lParam, MAKELPARAM(x, y));
  EXPECT_EQ(buttons[1].wParam & MK_LBUTTON, 0u);
  const std::vector<Seen> moves = SeenOf({WM_MOUSEMOVE});
  ASSERT_FALSE(moves.empty());
  EXPECT_EQ(moves.back().lParam, MAKELPARAM(x, y));

  // Keys down and their characters, each character once (TranslateMessage
  // adds none to the presenter's own).
  struct Typed {
    uint32_t message;
    WPARAM wParam;
  };
  const Typed expected[] = {
      {WM_KEYDOWN, 'A'}, {WM_CHAR, 'a'},          {WM_KEYDOWN, VK_SHIFT}, {WM_KEYDOWN, 'B'},
      {WM_CHAR, 'B'},    {WM_KEYDOWN, VK_RETURN}, {WM_CHAR, '\r'},        {WM_KEYDOWN, VK_LEFT},
  };
  const std::vector<Seen> typed = SeenOf({WM_KEYDOWN, WM_CHAR});
  ASSERT_EQ(typed.size(), std::size(expected));
  for (size_t i = 0; i < typed.size(); ++i) {
    EXPECT_EQ(typed[i].message, expected[i].message) << i;
    EXPECT_EQ(typed[i].wParam, expected[i].wParam) << i;
  }
  EXPECT_EQ(SeenOf({WM_KEYUP}).size(), 5u);  // a, shift, b, return, left

  const std::vector<Seen> wheel = SeenOf({WM_MOUSEWHEEL});
  ASSERT_EQ(wheel.size(), 1u);
  EXPECT_EQ(static_cast<int16_t>(wheel[0].wParam >> 16), WHEEL_DELTA);
}

// Without a window manager no close button can be pressed: a termination
// signal closes the windows the same way.
TEST_F(PresenterTest, TerminationClosesTheWindows) {
  Pump(200);
  ASSERT_EQ(raise(SIGTERM), 0);
  Pump(200);
  EXPECT_EQ(SeenOf({WM_CLOSE}).size(), 1u);
}

}  // namespace
