// Injected input on its way to the windows: the mouse capture and its
// loss, double clicks by class style, time and box on the fake clock, the
// wheel to the focus window, system keys with Alt and F10, GetKeyState
// against GetAsyncKeyState while messages wait, non-client hit tests and
// messages, and typed text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Input.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"

namespace {

struct RouteSeen {
  HWND window;
  uint32_t message;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<RouteSeen> g_routeSeen;

bool RouteInteresting(uint32_t m) {
  return (m >= WM_KEYFIRST && m <= WM_KEYLAST) || (m >= WM_MOUSEFIRST && m <= WM_MOUSELAST) ||
         (m >= WM_NCMOUSEMOVE && m <= WM_NCMBUTTONDBLCLK) || m == WM_CAPTURECHANGED || m == WM_NCACTIVATE ||
         m == WM_SYSCOMMAND;
}

LRESULT RouteProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (RouteInteresting(message)) g_routeSeen.push_back({window, message, wParam, lParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

constexpr const char* kDoubleClass = "InputRouteDouble";  // CS_DBLCLKS
constexpr const char* kPlainClass = "InputRoutePlain";

class InputRouteTest : public testing::Test {
 protected:
  InputRouteTest() {
    for (const char* name : {kDoubleClass, kPlainClass}) {
      WNDCLASSA c{};
      c.style = name == kDoubleClass ? CS_DBLCLKS : 0;
      c.lpfnWndProc = RouteProc;
      c.lpszClassName = name;
      RegisterClassA(&c);
    }
    platform::InputReset();
    platform::SetFakeClock(100000);
    g_routeSeen.clear();
  }
  ~InputRouteTest() override {
    ReleaseCapture();
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    UnregisterClassA(kDoubleClass, 0);
    UnregisterClassA(kPlainClass, 0);
    platform::ClearFakeClock();
    platform::InputReset();
  }
  HWND Make(const char* cls, uint32_t style, RECT r, HWND parent = 0) {
    HWND w = CreateWindowExA(0, cls, "w", style | WS_VISIBLE, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent, 0, 0, nullptr);
    made_.push_back(w);
    return w;
  }
  // Takes and dispatches every waiting message; answers what the windows saw.
  static std::vector<RouteSeen> Drain() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    std::vector<RouteSeen> out;
    out.swap(g_routeSeen);
    return out;
  }
  static std::vector<RouteSeen> Only(const std::vector<RouteSeen>& seen, std::vector<uint32_t> messages) {
    std::vector<RouteSeen> out;
    for (const RouteSeen& s : seen)
      for (uint32_t m : messages)
        if (s.message == m) out.push_back(s);
    return out;
  }
  std::vector<HWND> made_;
};

// A popup without a frame: its client area is its whole rectangle, so a
// screen point minus its corner is the client point.
constexpr uint32_t kBare = WS_POPUP;

// While a window holds the capture, the moves and the release reach it
// wherever the cursor is (over another window or over nothing), in its
// client coordinates.
TEST_F(InputRouteTest, CaptureRoutesMovesAndTheReleaseOutsideTheWindow) {
  HWND a = Make(kPlainClass, kBare, {0, 0, 200, 200});
  HWND b = Make(kPlainClass, kBare, {300, 0, 500, 200});
  ASSERT_EQ(platform::InjectMouse(WM_LBUTTONDOWN, 50, 60, MK_LBUTTON), a);
  Drain();
  SetCapture(a);
  const struct {
    uint32_t message;
    int32_t x, y;  // screen
    uint32_t keys;
  } kSteps[] = {
      {WM_MOUSEMOVE, 120, 70, MK_LBUTTON},                 // still over a
      {WM_MOUSEMOVE, 350, 80, MK_LBUTTON},                 // over b
      {WM_MOUSEMOVE, 900, 700, MK_LBUTTON},                // over nothing
      {WM_MOUSEMOVE, -20, -30, MK_LBUTTON},                // left of and above every window
      {WM_RBUTTONDOWN, 420, 50, MK_LBUTTON | MK_RBUTTON},  // the other button over b
      {WM_RBUTTONUP, 420, 50, MK_LBUTTON},
      {WM_LBUTTONUP, 400, 90, 0},  // released over b
  };
  for (const auto& s : kSteps) {
    EXPECT_EQ(platform::InjectMouse(s.message, s.x, s.y, s.keys), a) << s.x;
    const std::vector<RouteSeen> seen = Drain();
    ASSERT_EQ(seen.size(), 1u) << s.x;
    EXPECT_EQ(seen[0].window, a);
    EXPECT_EQ(seen[0].message, s.message);
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(s.x, s.y)) << "client coordinates of a";
  }
  EXPECT_EQ(GetActiveWindow(), a) << "input over b while a has the capture does not activate b";
  ReleaseCapture();
  EXPECT_EQ(platform::InjectMouse(WM_MOUSEMOVE, 350, 80, 0), b) << "without the capture: the window under it";
  Drain();
}

// WM_CAPTURECHANGED goes to the window losing the capture, with the one
// gaining it: on release, when another window takes it, and when its
// top-level window is deactivated (before the deactivation's messages); a
// destroyed window's capture just ends.
TEST_F(InputRouteTest, CaptureChangedOnReleaseStealAndDeactivation) {
  HWND a = Make(kPlainClass, WS_OVERLAPPEDWINDOW, {0, 0, 200, 200});
  HWND child = Make(kPlainClass, WS_CHILD, {10, 10, 60, 60}, a);
  HWND b = Make(kPlainClass, WS_OVERLAPPEDWINDOW, {300, 0, 500, 200});
  SetActiveWindow(a);
  Drain();

  EXPECT_EQ(SetCapture(a), 0u);
  EXPECT_EQ(GetCapture(), a);
  EXPECT_EQ(SetCapture(a), a) << "taking it again";
  EXPECT_EQ(ReleaseCapture(), 1);
  EXPECT_EQ(GetCapture(), 0u);
  std::vector<RouteSeen> seen = Only(Drain(), {WM_CAPTURECHANGED});
  ASSERT_EQ(seen.size(), 1u) << "none when the same window takes it again";
  EXPECT_EQ(seen[0].window, a);
  EXPECT_EQ(seen[0].lParam, 0);

  SetCapture(child);
  EXPECT_EQ(SetCapture(b), child);
  seen = Only(Drain(), {WM_CAPTURECHANGED});
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0].window, child);
  EXPECT_EQ(seen[0].lParam, static_cast<LPARAM>(b));
  ReleaseCapture();
  Drain();

  SetCapture(child);
  SetActiveWindow(b);
  EXPECT_EQ(GetCapture(), 0u);
  seen = Only(Drain(), {WM_CAPTURECHANGED, WM_NCACTIVATE});
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].message, static_cast<uint32_t>(WM_CAPTURECHANGED)) << "before the deactivation";
  EXPECT_EQ(seen[0].window, child);
  EXPECT_EQ(seen[1].message, static_cast<uint32_t>(WM_NCACTIVATE));
  EXPECT_EQ(seen[1].window, a);

  SetCapture(a);  // a window of the inactive one keeps it while nothing changes
  SetActiveWindow(b);
  EXPECT_EQ(GetCapture(), a);
  DestroyWindow(a);
  EXPECT_EQ(GetCapture(), 0u);
  EXPECT_EQ(SetCapture(a), 0u) << "a window that is gone cannot take it";
  EXPECT_EQ(GetCapture(), 0u);
  Drain();
}

// A second press of the same button on the same window, within the time
// and the box centred on the first press, is a double click for a class
// with CS_DBLCLKS only; otherwise two presses. The non-client area has
// double clicks whatever the class.
TEST_F(InputRouteTest, DoubleClicksByClassTimeAndBox) {
  HWND dbl = Make(kDoubleClass, WS_OVERLAPPEDWINDOW, {0, 0, 200, 200});
  HWND plain = Make(kPlainClass, WS_OVERLAPPEDWINDOW, {300, 0, 500, 200});
  const POINT inDbl{100, 100}, inPlain{400, 100}, onCaption{400, 15};
  const struct {
    const char* what;
    POINT first;
    uint32_t button;  // the first press
    uint32_t second;  // the second press
    int32_t dx, dy;
    uint32_t after;  // ms
    int32_t boxWidth, boxHeight;
    uint32_t time;
    uint32_t expected;  // the second press's message as the window gets it
  } kCases[] = {
      {"same place, at once", inDbl, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0, 0, 0, 4, 4, 500, WM_LBUTTONDBLCLK},
      {"box corner, last ms", inDbl, WM_LBUTTONDOWN, WM_LBUTTONDOWN, -2, 2, 500, 4, 4, 500, WM_LBUTTONDBLCLK},
      {"right of the box", inDbl, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 3, 0, 10, 4, 4, 500, WM_LBUTTONDOWN},
      {"below the box", inDbl, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0, 3, 10, 4, 4, 500, WM_LBUTTONDOWN},
      {"after the time", inDbl, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0, 0, 501, 4, 4, 500, WM_LBUTTONDOWN},
      {"wider box", inDbl, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 5, -3, 10, 10, 6, 500, WM_LBUTTONDBLCLK},
      {"wider box's edge", inDbl, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 6, 0, 10, 10, 6, 500, WM_LBUTTONDOWN},
      {"longer time", inDbl, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0, 0, 900, 4, 4, 900, WM_LBUTTONDBLCLK},
      {"right button", inDbl, WM_RBUTTONDOWN, WM_RBUTTONDOWN, 1, 1, 100, 4, 4, 500, WM_RBUTTONDBLCLK},
      {"middle button", inDbl, WM_MBUTTONDOWN, WM_MBUTTONDOWN, 0, 0, 100, 4, 4, 500, WM_MBUTTONDBLCLK},
      {"other button", inDbl, WM_LBUTTONDOWN, WM_RBUTTONDOWN, 0, 0, 100, 4, 4, 500, WM_RBUTTONDOWN},
      {"class without", inPlain, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0, 0, 0, 4, 4, 500, WM_LBUTTONDOWN},
      {"caption", onCaption, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 1, 0, 100, 4, 4, 500, WM_NCLBUTTONDBLCLK},
      {"caption, late", onCaption, WM_LBUTTONDOWN, WM_LBUTTONDOWN, 0, 0, 600, 4, 4, 500, WM_NCLBUTTONDOWN},
  };
  for (const auto& c : kCases) {
    platform::AdvanceFakeClock(10000);  // the press before is long past
    platform::InputSetDoubleClick(c.boxWidth, c.boxHeight, c.time);
    const uint32_t firstUp = c.button + 1, secondUp = c.second + 1;
    platform::InjectMouse(c.button, c.first.x, c.first.y, 0);
    platform::InjectMouse(firstUp, c.first.x, c.first.y, 0);
    platform::AdvanceFakeClock(c.after);
    platform::InjectMouse(c.second, c.first.x + c.dx, c.first.y + c.dy, 0);
    platform::InjectMouse(secondUp, c.first.x + c.dx, c.first.y + c.dy, 0);
    std::vector<RouteSeen> seen = Drain();
    std::erase_if(seen, [](const RouteSeen& s) {
      return s.message == WM_MOUSEMOVE || s.message == WM_NCMOUSEMOVE || s.message == WM_NCACTIVATE ||
             s.message == WM_SYSCOMMAND;
    });
    ASSERT_EQ(seen.size(), 4u) << c.what;
    EXPECT_EQ(seen[2].message, c.expected) << c.what;
    EXPECT_EQ(seen[2].window, c.first.x < 300 ? dbl : plain) << c.what;
    const bool caption = c.first.y == onCaption.y;
    EXPECT_EQ(seen[3].message, caption ? WM_NCLBUTTONUP : secondUp) << c.what << ": the release as ever";
  }
}

// After a double click the next press starts anew; a third quick press is
// a press again, and a fourth makes the next double click.
TEST_F(InputRouteTest, TheThirdPressStartsAnew) {
  Make(kDoubleClass, kBare, {0, 0, 100, 100});
  std::vector<uint32_t> got;
  for (int i = 0; i < 4; ++i) {
    platform::InjectMouse(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    platform::InjectMouse(WM_LBUTTONUP, 50, 50, 0);
    platform::AdvanceFakeClock(50);
    for (const RouteSeen& s : Only(Drain(), {WM_LBUTTONDOWN, WM_LBUTTONDBLCLK})) got.push_back(s.message);
  }
  EXPECT_EQ(got, (std::vector<uint32_t>{WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK}));
}

// The wheel goes to the focus window wherever the cursor is, the turn in
// the high word (120 a notch), the keys in the low one, the screen point in
// lParam; a child's default handling hands it to its parent.
TEST_F(InputRouteTest, WheelGoesToTheFocusWindowWithTheScreenPoint) {
  HWND a = Make(kPlainClass, WS_OVERLAPPEDWINDOW, {0, 0, 200, 200});
  HWND child = Make(kPlainClass, WS_CHILD, {10, 10, 60, 60}, a);
  Make(kPlainClass, WS_OVERLAPPEDWINDOW, {300, 0, 500, 200});
  SetFocus(child);
  Drain();
  const struct {
    int32_t delta;
    uint32_t keys;
    POINT at;
  } kCases[] = {
      {WHEEL_DELTA, 0, {30, 40}},               // one notch away from the user, over the child
      {-2 * WHEEL_DELTA, MK_SHIFT, {400, 90}},  // two towards the user, over the other window
      {-WHEEL_DELTA, MK_CONTROL, {-5, 900}},    // over nothing
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(platform::InjectWheel(c.delta, c.at.x, c.at.y, c.keys), child);
    POINT cursor{};
    GetCursorPos(&cursor);
    EXPECT_EQ(cursor.x, c.at.x);
    const std::vector<RouteSeen> seen = Only(Drain(), {WM_MOUSEWHEEL});
    ASSERT_EQ(seen.size(), 2u) << c.delta;
    EXPECT_EQ(seen[0].window, child);
    EXPECT_EQ(seen[1].window, a) << "handed on to the parent";
    EXPECT_EQ(static_cast<int16_t>(seen[0].wParam >> 16), c.delta);
    EXPECT_EQ(seen[0].wParam & 0xFFFF, c.keys);
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(c.at.x, c.at.y));
  }
  EXPECT_EQ(platform::InjectWheel(0, 30, 40, 0), 0u) << "no turn, no message";
  EXPECT_EQ(platform::InjectMouse(WM_MOUSEWHEEL, 30, 40, static_cast<uint32_t>(WHEEL_DELTA) << 16), child);
  Drain();
}

// Keys with Alt held (without Ctrl), Alt itself and F10 come as the SYS
// forms; the context bit tells Alt down; bit 30 the key down before.
TEST_F(InputRouteTest, SystemKeysWithAltAndF10) {
  HWND a = Make(kPlainClass, WS_OVERLAPPEDWINDOW, {0, 0, 200, 200});
  SetFocus(a);
  Drain();
  const struct {
    const char* what;
    std::vector<int32_t> held;  // pressed before, let go after
    int32_t key;
    uint32_t down, up;
    bool context;
  } kCases[] = {
      {"plain", {}, 'A', WM_KEYDOWN, WM_KEYUP, false},
      {"shift", {VK_SHIFT}, 'A', WM_KEYDOWN, WM_KEYUP, false},
      {"alt", {VK_MENU}, 'A', WM_SYSKEYDOWN, WM_SYSKEYUP, true},
      {"alt itself", {}, VK_MENU, WM_SYSKEYDOWN, WM_SYSKEYUP, true},
      {"f10", {}, VK_F10, WM_SYSKEYDOWN, WM_SYSKEYUP, false},
      {"ctrl+alt", {VK_CONTROL, VK_MENU}, 'A', WM_KEYDOWN, WM_KEYUP, true},
      {"ctrl", {VK_CONTROL}, VK_F10, WM_KEYDOWN, WM_KEYUP, false},
  };
  for (const auto& c : kCases) {
    for (int32_t k : c.held) platform::InjectKey(k, true);
    Drain();
    EXPECT_EQ(platform::InjectKey(c.key, true), a) << c.what;
    platform::InjectKey(c.key, true);  // held: a repeat
    platform::InjectKey(c.key, false);
    const std::vector<RouteSeen> seen = Only(Drain(), {WM_KEYDOWN, WM_KEYUP, WM_SYSKEYDOWN, WM_SYSKEYUP});
    ASSERT_EQ(seen.size(), 3u) << c.what;
    const uint32_t downFlags = static_cast<uint32_t>(seen[0].lParam),
                   repeatFlags = static_cast<uint32_t>(seen[1].lParam);
    const uint32_t upFlags = static_cast<uint32_t>(seen[2].lParam);
    EXPECT_EQ(seen[0].message, c.down) << c.what;
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(c.key));
    EXPECT_EQ(seen[2].message, c.key == VK_MENU ? WM_SYSKEYUP : c.up) << c.what;
    EXPECT_EQ((downFlags >> 29) & 1, c.context ? 1u : 0u) << c.what;
    EXPECT_EQ(downFlags & 0xFFFF, 1u) << "a repeat count of 1";
    EXPECT_EQ(downFlags >> 30, 0u) << c.what;
    EXPECT_EQ(repeatFlags >> 30, 1u) << c.what << ": down before";
    EXPECT_EQ(upFlags >> 30, 3u) << c.what << ": released";
    EXPECT_EQ((upFlags >> 29) & 1, c.context && c.key != VK_MENU ? 1u : 0u) << c.what;
    for (int32_t k : c.held) platform::InjectKey(k, false);
    Drain();
  }
  // Alt+F4 closes the window.
  platform::InjectKey(VK_MENU, true);
  platform::InjectKey(VK_F4, true);
  Drain();
  EXPECT_FALSE(IsWindow(a));
  platform::InjectKey(VK_F4, false);
  platform::InjectKey(VK_MENU, false);
}

// GetKeyState answers as of the last key or mouse message taken, so it
// differs from GetAsyncKeyState while a message still waits.
TEST_F(InputRouteTest, GetKeyStateFollowsTheMessagesTaken) {
  HWND a = Make(kPlainClass, kBare, {0, 0, 200, 200});
  SetFocus(a);
  Drain();
  auto down = [](int16_t state) { return (state & 0x8000) != 0; };
  platform::InjectKey(VK_SHIFT, true);
  EXPECT_TRUE(down(GetAsyncKeyState(VK_SHIFT)));
  EXPECT_FALSE(down(GetKeyState(VK_SHIFT))) << "its message still waits";
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_FALSE(down(GetKeyState(VK_SHIFT))) << "looking does not take it";
  platform::InjectKey('A', true);
  platform::InjectKey('A', false);
  platform::InjectKey(VK_SHIFT, false);
  ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));  // Shift down
  EXPECT_TRUE(down(GetKeyState(VK_SHIFT)));
  EXPECT_EQ(GetKeyState(VK_SHIFT) & 1, 1) << "toggled by the press";
  EXPECT_FALSE(down(GetAsyncKeyState(VK_SHIFT)));
  ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));  // A down
  EXPECT_TRUE(down(GetKeyState('A')));
  EXPECT_TRUE(down(GetKeyState(VK_SHIFT))) << "released only by a later message";
  Drain();
  EXPECT_FALSE(down(GetKeyState(VK_SHIFT)));
  EXPECT_FALSE(down(GetKeyState('A')));

  // Mouse buttons too: the physical one, so swapped buttons swap them.
  platform::InjectMouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  EXPECT_TRUE(down(GetAsyncKeyState(VK_LBUTTON)));
  EXPECT_FALSE(down(GetKeyState(VK_LBUTTON)));
  ASSERT_TRUE(PeekMessageA(&msg, a, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_TRUE(down(GetKeyState(VK_LBUTTON)));
  platform::InjectMouse(WM_LBUTTONUP, 10, 10, 0);
  Drain();
  EXPECT_FALSE(down(GetKeyState(VK_LBUTTON)));
  platform::InputSwapButtons(true);
  platform::InjectMouse(WM_LBUTTONDOWN, 10, 10, MK_LBUTTON);
  Drain();
  EXPECT_TRUE(down(GetKeyState(VK_RBUTTON)));
  EXPECT_FALSE(down(GetKeyState(VK_LBUTTON)));
  platform::InjectMouse(WM_LBUTTONUP, 10, 10, 0);
  Drain();

  // A reset leaves every key up for the thread too.
  platform::InjectKey(VK_CONTROL, true);
  Drain();
  EXPECT_TRUE(down(GetKeyState(VK_CONTROL)));
  platform::InputReset();
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  EXPECT_EQ(GetKeyState(-1), 0);
  EXPECT_EQ(GetKeyState(256), 0);
}

// The hit test of a framed window answers by the frame's parts (sizing
// frame 4 + border 1 + dialog frame 3 = 8 each side, caption 18 under it,
// its boxes 16 square inside it), and the mouse there arrives as the
// non-client message with the hit code and the screen point.
TEST_F(InputRouteTest, NonClientHitTestAndMessages) {
  HWND framed = Make(kPlainClass, WS_OVERLAPPEDWINDOW, {100, 100, 300, 250});
  HWND bordered = Make(kPlainClass, WS_POPUP | WS_BORDER, {400, 100, 500, 200});
  const struct {
    HWND window;
    POINT at;  // screen
    int32_t hit;
  } kCases[] = {
      {framed, {200, 115}, HTCAPTION},     {framed, {112, 115}, HTSYSMENU},
      {framed, {280, 115}, HTCLOSE},       {framed, {265, 115}, HTMAXBUTTON},
      {framed, {250, 115}, HTMINBUTTON},   {framed, {102, 175}, HTLEFT},
      {framed, {297, 175}, HTRIGHT},       {framed, {200, 102}, HTTOP},
      {framed, {200, 247}, HTBOTTOM},      {framed, {101, 101}, HTTOPLEFT},
      {framed, {299, 249}, HTBOTTOMRIGHT}, {framed, {101, 249}, HTBOTTOMLEFT},
      {framed, {299, 101}, HTTOPRIGHT},    {framed, {200, 175}, HTCLIENT},
      {framed, {350, 175}, HTNOWHERE},     {bordered, {400, 150}, HTBORDER},
      {bordered, {450, 199}, HTBORDER},    {bordered, {450, 150}, HTCLIENT},
  };
  for (const auto& c : kCases)
    EXPECT_EQ(SendMessageA(c.window, WM_NCHITTEST, 0, MAKELPARAM(c.at.x, c.at.y)), c.hit)
        << c.at.x << "," << c.at.y;
  Drain();

  const struct {
    uint32_t injected;
    POINT at;
    HWND window;
    uint32_t expected;
    int32_t hit;
  } kMessages[] = {
      {WM_MOUSEMOVE, {200, 115}, framed, WM_NCMOUSEMOVE, HTCAPTION},
      {WM_RBUTTONDOWN, {200, 115}, framed, WM_NCRBUTTONDOWN, HTCAPTION},
      {WM_RBUTTONUP, {200, 115}, framed, WM_NCRBUTTONUP, HTCAPTION},
      {WM_RBUTTONDOWN, {102, 175}, framed, WM_NCRBUTTONDOWN, HTLEFT},
      {WM_RBUTTONUP, {102, 175}, framed, WM_NCRBUTTONUP, HTLEFT},
      {WM_LBUTTONDOWN, {450, 199}, bordered, WM_NCLBUTTONDOWN, HTBORDER},
      {WM_LBUTTONUP, {450, 199}, bordered, WM_NCLBUTTONUP, HTBORDER},
      {WM_MBUTTONDOWN, {400, 150}, bordered, WM_NCMBUTTONDOWN, HTBORDER},
      {WM_MBUTTONUP, {400, 150}, bordered, WM_NCMBUTTONUP, HTBORDER},
  };
  for (const auto& m : kMessages) {
    platform::AdvanceFakeClock(1000);  // no double clicks
    EXPECT_EQ(platform::InjectMouse(m.injected, m.at.x, m.at.y, 0), m.window);
    const std::vector<RouteSeen> seen = Only(Drain(), {m.expected});
    ASSERT_EQ(seen.size(), 1u) << std::hex << m.expected;
    EXPECT_EQ(seen[0].window, m.window);
    EXPECT_EQ(seen[0].wParam, static_cast<WPARAM>(m.hit));
    EXPECT_EQ(seen[0].lParam, MAKELPARAM(m.at.x, m.at.y)) << "the screen point";
  }
  EXPECT_EQ(platform::InjectMouse(WM_MOUSEMOVE, 350, 175, 0), 0u) << "nothing there";
}

// A left press on the caption moves the window with the mouse (as a press
// posted there does once its WM_NCLBUTTONDOWN reaches DefWindowProcA), one
// on the sizing frame moves the edges it took; the release ends it and is
// spent on it.
TEST_F(InputRouteTest, APressOnTheFrameMovesOrSizesTheWindow) {
  const struct {
    POINT press;  // screen
    POINT to;
    RECT after;
  } kCases[] = {
      {{200, 115}, {240, 145}, {140, 130, 340, 280}},  // caption: moved by (40, 30)
      {{299, 249}, {319, 259}, {100, 100, 320, 260}},  // bottom-right corner: sized
      {{102, 175}, {92, 300}, {90, 100, 300, 250}},    // left edge: only the left edge follows
      {{200, 102}, {200, 235}, {100, 100, 300, 250}},  // top edge below 40 high: not taken
  };
  for (const auto& c : kCases) {
    HWND w = Make(kPlainClass, WS_OVERLAPPEDWINDOW, {100, 100, 300, 250});
    platform::AdvanceFakeClock(1000);
    ASSERT_EQ(platform::InjectMouse(WM_LBUTTONDOWN, c.press.x, c.press.y, MK_LBUTTON), w);
    Drain();
    EXPECT_EQ(platform::FrameMoveWindow(), w);
    EXPECT_EQ(platform::InjectMouse(WM_MOUSEMOVE, c.to.x, c.to.y, MK_LBUTTON), w);
    EXPECT_EQ(platform::InjectMouse(WM_LBUTTONUP, c.to.x, c.to.y, 0), w);
    EXPECT_EQ(platform::FrameMoveWindow(), 0u);
    const std::vector<RouteSeen> seen = Drain();
    EXPECT_TRUE(Only(seen, {WM_NCLBUTTONUP, WM_LBUTTONUP, WM_NCMOUSEMOVE, WM_MOUSEMOVE}).empty());
    RECT r{};
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, c.after.left) << c.press.x << "," << c.press.y;
    EXPECT_EQ(r.top, c.after.top) << c.press.x << "," << c.press.y;
    EXPECT_EQ(r.right, c.after.right) << c.press.x << "," << c.press.y;
    EXPECT_EQ(r.bottom, c.after.bottom) << c.press.x << "," << c.press.y;
    platform::InjectMouse(WM_MOUSEMOVE, c.to.x + 5, c.to.y, 0);
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, c.after.left) << "the move has ended";
    DestroyWindow(w);
  }
  // Posted, as a window asks for a move of its own: only while the button is down.
  HWND w = Make(kPlainClass, WS_OVERLAPPEDWINDOW, {100, 100, 300, 250});
  PostMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(150, 110));
  Drain();
  EXPECT_EQ(platform::FrameMoveWindow(), 0u) << "no button down";
  platform::InputSetKey(VK_LBUTTON, true);
  PostMessageA(w, WM_NCLBUTTONDOWN, HTCAPTION, MAKELPARAM(150, 110));
  Drain();
  EXPECT_EQ(platform::FrameMoveWindow(), w);
  platform::InjectMouse(WM_MOUSEMOVE, 160, 100, MK_LBUTTON);
  platform::InjectMouse(WM_LBUTTONUP, 160, 100, 0);
  RECT r{};
  GetWindowRect(w, &r);
  EXPECT_EQ(r.left, 110);
  EXPECT_EQ(r.top, 90);
}

// Typed text: one WM_CHAR per character of the single-byte range, to the
// focus window.
TEST_F(InputRouteTest, TextArrivesAsCharacters) {
  HWND a = Make(kPlainClass, kBare, {0, 0, 100, 100});
  SetFocus(a);
  Drain();
  EXPECT_EQ(platform::InjectText("a \xC3\xA9\xE2\x82\xAC"
                                 "b\x7F"),
            4);  // a, space, e acute; no euro, no DEL
  std::vector<WPARAM> chars;
  for (const RouteSeen& s : Only(Drain(), {WM_CHAR})) chars.push_back(s.wParam);
  EXPECT_EQ(chars, (std::vector<WPARAM>{'a', ' ', 0xE9, 'b'}));
  EXPECT_EQ(platform::InjectText(nullptr), 0);
}

}  // namespace
