// The window tree: non-client metrics against AdjustWindowRectEx, the
// message orders of creation, destruction, activation and focus, z-order
// and hit testing, update regions and painting, sends across threads,
// subclass chains through GWL_WNDPROC words, injected input, what the
// input's way remembers between messages, and the drawn caption looked at
// as a PNG.
#include "platform/win/WindowTree.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/win/Input.h"

namespace {

// Every message a window of the tree class saw: window, message, wParam.
struct TreeSeen {
  HWND window;
  uint32_t message;
  WPARAM wParam;
};
std::vector<TreeSeen> g_treeSeen;
bool g_record = true;

// The messages the orders below are about.
bool Interesting(uint32_t m) {
  switch (m) {
    case WM_NCCREATE:
    case WM_CREATE:
    case WM_SIZE:
    case WM_MOVE:
    case WM_SHOWWINDOW:
    case WM_DESTROY:
    case WM_NCDESTROY:
    case WM_ACTIVATE:
    case WM_NCACTIVATE:
    case WM_ACTIVATEAPP:
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE:
      return true;
    default:
      return false;
  }
}

LRESULT TreeProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (g_record && Interesting(message)) g_treeSeen.push_back({window, message, wParam});
  return DefWindowProcA(window, message, wParam, lParam);
}

class WindowTreeTest : public testing::Test {
 protected:
  WindowTreeTest() {
    WNDCLASSA c{};
    c.lpfnWndProc = TreeProc;
    c.lpszClassName = "WindowTreeTest";
    c.hbrBackground = COLOR_BTNFACE + 1;
    RegisterClassA(&c);
    g_treeSeen.clear();
    g_record = true;
  }
  ~WindowTreeTest() override {
    g_record = false;
    for (auto it = made_.rbegin(); it != made_.rend(); ++it)
      if (IsWindow(*it)) DestroyWindow(*it);
    UnregisterClassA("WindowTreeTest", 0);
    platform::InputReset();
  }
  HWND Make(uint32_t style, HWND parent = 0, RECT r = {10, 20, 110, 90}, uint32_t exStyle = 0,
            const char* text = "w") {
    HWND w = CreateWindowExA(exStyle, "WindowTreeTest", text, style, r.left, r.top, r.right - r.left,
                             r.bottom - r.top, parent, 0, 0, nullptr);
    made_.push_back(w);
    return w;
  }
  static void Drain() {
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  }
  std::vector<HWND> made_;
};

uint32_t PixelAt(const platform::WindowPixelsView& v, int32_t x, int32_t y);

std::vector<uint32_t> Messages(HWND only = 0) {
  std::vector<uint32_t> out;
  for (const TreeSeen& s : g_treeSeen)
    if (!only || s.window == only) out.push_back(s.message);
  return out;
}

// A window made at a rectangle adjusted from a client rectangle has that
// client area, for every style that has a frame.
TEST_F(WindowTreeTest, AdjustWindowRectExAgreesWithCreation) {
  const struct {
    uint32_t style;
    uint32_t exStyle;
    bool menu;
    RECT nonClient;  // left, top, right, bottom widths
  } kCases[] = {
      {WS_POPUP, 0, false, {0, 0, 0, 0}},
      {WS_POPUP | WS_BORDER, 0, false, {1, 1, 1, 1}},
      {WS_POPUP | WS_DLGFRAME, 0, false, {3, 3, 3, 3}},
      {WS_OVERLAPPED | WS_CAPTION, 0, false, {4, 22, 4, 4}},
      {WS_OVERLAPPEDWINDOW, 0, false, {8, 26, 8, 8}},
      {WS_OVERLAPPEDWINDOW, 0, true, {8, 46, 8, 8}},
      {WS_POPUP | WS_CAPTION | WS_SYSMENU, WS_EX_TOOLWINDOW, false, {4, 16, 4, 4}},
      {WS_POPUP | WS_CAPTION | WS_THICKFRAME, WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES, false, {8, 20, 8, 8}},
      {WS_POPUP, WS_EX_DLGMODALFRAME, false, {3, 3, 3, 3}},
      {WS_POPUP | WS_BORDER, WS_EX_CLIENTEDGE, false, {3, 3, 3, 3}},
      {WS_CHILD | WS_OVERLAPPEDWINDOW, WS_EX_MDICHILD, false, {8, 26, 8, 8}},
  };
  HWND parent = Make(WS_POPUP, 0, {0, 0, 400, 300});
  for (const auto& c : kCases) {
    const RECT client{50, 60, 250, 160};
    RECT r = client;
    ASSERT_TRUE(AdjustWindowRectEx(&r, c.style, c.menu, c.exStyle));
    EXPECT_EQ(client.left - r.left, c.nonClient.left) << std::hex << c.style;
    EXPECT_EQ(client.top - r.top, c.nonClient.top) << std::hex << c.style;
    EXPECT_EQ(r.right - client.right, c.nonClient.right) << std::hex << c.style;
    EXPECT_EQ(r.bottom - client.bottom, c.nonClient.bottom) << std::hex << c.style;
    const HWND w =
        CreateWindowExA(c.exStyle, "WindowTreeTest", "t", c.style, r.left, r.top, r.right - r.left,
                        r.bottom - r.top, (c.style & WS_CHILD) ? parent : 0, c.menu ? 77 : 0, 0, nullptr);
    ASSERT_NE(w, 0u);
    RECT got{};
    GetClientRect(w, &got);
    EXPECT_EQ(got.right, 200) << std::hex << c.style;
    EXPECT_EQ(got.bottom, 100) << std::hex << c.style;
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    EXPECT_EQ(origin.x, (c.style & WS_CHILD) ? 50 : 50) << std::hex << c.style;
    EXPECT_EQ(origin.y, 60) << std::hex << c.style;
    EXPECT_EQ(GetMenu(w), c.menu && !(c.style & WS_CHILD) ? 77u : 0u);
    DestroyWindow(w);
  }
  // SetMenu makes room for the bar, and the client area shrinks.
  HWND top = Make(WS_OVERLAPPEDWINDOW);
  RECT before{}, after{};
  GetClientRect(top, &before);
  EXPECT_TRUE(SetMenu(top, 5));
  GetClientRect(top, &after);
  EXPECT_EQ(before.bottom - after.bottom, 20);
  EXPECT_EQ(GetSystemMetrics(SM_CYCAPTION), 18);
  EXPECT_EQ(GetSystemMetrics(SM_CYMENU), 20);
}

// Creation: WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, then showing and
// activation. Destruction: owned windows first, WM_DESTROY parents first,
// WM_NCDESTROY children first.
TEST_F(WindowTreeTest, CreationAndDestructionOrders) {
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  EXPECT_EQ(Messages(top), (std::vector<uint32_t>{WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE, WM_SHOWWINDOW,
                                                  WM_ACTIVATEAPP, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS}));
  EXPECT_EQ(GetActiveWindow(), top);
  EXPECT_EQ(GetFocus(), top);
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, {0, 0, 20, 20});
  HWND grandchild = Make(WS_CHILD | WS_VISIBLE, child, {0, 0, 5, 5});
  HWND owned = Make(WS_POPUP, top);
  EXPECT_EQ(GetParent(child), top);
  EXPECT_EQ(GetWindow(owned, GW_OWNER), top);
  EXPECT_EQ(GetParent(owned), top) << "a popup's parent is its owner";
  EXPECT_EQ(GetAncestor(grandchild, GA_ROOT), top);
  EXPECT_TRUE(IsChild(top, grandchild));
  EXPECT_FALSE(IsChild(top, owned));
  g_treeSeen.clear();
  ASSERT_TRUE(DestroyWindow(top));
  std::vector<std::pair<HWND, uint32_t>> ends;
  for (const TreeSeen& s : g_treeSeen)
    if (s.message == WM_DESTROY || s.message == WM_NCDESTROY) ends.push_back({s.window, s.message});
  const std::vector<std::pair<HWND, uint32_t>> expected{
      {owned, WM_DESTROY},      {owned, WM_NCDESTROY},      {top, WM_DESTROY},     {child, WM_DESTROY},
      {grandchild, WM_DESTROY}, {grandchild, WM_NCDESTROY}, {child, WM_NCDESTROY}, {top, WM_NCDESTROY}};
  EXPECT_EQ(ends, expected);
  for (HWND w : {top, child, grandchild, owned}) EXPECT_FALSE(IsWindow(w));
  EXPECT_EQ(GetFocus(), 0u);
  EXPECT_EQ(GetActiveWindow(), 0u);
}

// Activation between windows: the loser hears WM_NCACTIVATE and WM_ACTIVATE
// first, then the winner; focus moves with WM_KILLFOCUS and WM_SETFOCUS;
// a disabled window cannot be activated and gives up the focus.
TEST_F(WindowTreeTest, ActivationAndFocusOrders) {
  HWND a = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND b = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND edit = Make(WS_CHILD | WS_VISIBLE, b, {0, 0, 30, 10});
  ASSERT_EQ(GetActiveWindow(), b);
  g_treeSeen.clear();
  EXPECT_EQ(SetActiveWindow(a), b);
  std::vector<std::pair<HWND, uint32_t>> order;
  for (const TreeSeen& s : g_treeSeen) order.push_back({s.window, s.message});
  const std::vector<std::pair<HWND, uint32_t>> expected{{b, WM_NCACTIVATE}, {b, WM_ACTIVATE},
                                                        {a, WM_NCACTIVATE}, {a, WM_ACTIVATE},
                                                        {b, WM_KILLFOCUS},  {a, WM_SETFOCUS}};
  EXPECT_EQ(order, expected);
  EXPECT_EQ(GetTopWindow(0), a) << "the active window comes to the top";
  g_treeSeen.clear();
  EXPECT_EQ(SetFocus(edit), a);
  EXPECT_EQ(GetActiveWindow(), b) << "the focus brings its top-level window forward";
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Messages(edit), (std::vector<uint32_t>{WM_SETFOCUS}));
  g_treeSeen.clear();
  EXPECT_EQ(EnableWindow(b, 0), 0);
  EXPECT_FALSE(IsWindowEnabled(b));
  EXPECT_EQ(EnableWindow(b, 0), 1) << "it was disabled already";
  EXPECT_EQ(Messages(b), (std::vector<uint32_t>{WM_ENABLE}));
  EXPECT_EQ(GetFocus(), 0u) << "the focus leaves a window being disabled, from its children too";
  EXPECT_EQ(SetActiveWindow(a), b);
  EXPECT_EQ(SetActiveWindow(b), 0u) << "a disabled window is not activated";
  EXPECT_EQ(GetActiveWindow(), a);
  EXPECT_TRUE(SetForegroundWindow(edit) == 0) << "its top-level window is disabled";
  EnableWindow(b, 1);
  EXPECT_EQ(GetWindowLongA(b, GWL_STYLE) & static_cast<int32_t>(WS_DISABLED), 0);
}

// Z-order: new windows on top, SetWindowPos orders, owned windows above
// their owner; hit testing finds the topmost window and the deepest child,
// and WM_NCHITTEST names the parts of the frame.
TEST_F(WindowTreeTest, ZOrderAndHitTesting) {
  HWND low = Make(WS_POPUP | WS_VISIBLE, 0, {0, 0, 100, 100});
  HWND high = Make(WS_POPUP | WS_VISIBLE, 0, {50, 50, 150, 150});
  EXPECT_EQ(GetTopWindow(0), high);
  EXPECT_EQ(GetWindow(high, GW_HWNDNEXT), low);
  EXPECT_EQ(WindowFromPoint(POINT{60, 60}), high);
  EXPECT_EQ(WindowFromPoint(POINT{10, 10}), low);
  EXPECT_EQ(WindowFromPoint(POINT{500, 500}), 0u);
  SetWindowPos(low, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  EXPECT_EQ(WindowFromPoint(POINT{60, 60}), low);
  SetWindowPos(low, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(WindowFromPoint(POINT{60, 60}), high);
  HWND tool = Make(WS_POPUP | WS_VISIBLE, low, {0, 0, 10, 10});
  SetActiveWindow(low);
  EXPECT_EQ(GetTopWindow(0), tool) << "owned windows stay above their owner";
  EXPECT_EQ(GetWindow(tool, GW_HWNDNEXT), low);
  // Children: the deepest visible one under the point.
  SetActiveWindow(high);
  HWND child = Make(WS_CHILD | WS_VISIBLE, high, {10, 10, 40, 40});
  HWND inner = Make(WS_CHILD | WS_VISIBLE, child, {5, 5, 15, 15});
  EXPECT_EQ(WindowFromPoint(POINT{50 + 10 + 5 + 1, 50 + 10 + 5 + 1}), inner);
  EXPECT_EQ(WindowFromPoint(POINT{50 + 10 + 20, 50 + 10 + 20}), child);
  ShowWindow(child, SW_HIDE);
  EXPECT_EQ(WindowFromPoint(POINT{50 + 10 + 5 + 1, 50 + 10 + 5 + 1}), high);
  EXPECT_EQ(ChildWindowFromPoint(high, POINT{1, 1}), high);
  // The parts of a framed window with a menu: 8 frame, 18 caption, 20 menu bar.
  HWND framed = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, {200, 100, 500, 400});
  SetMenu(framed, 9);
  const struct {
    int32_t x, y;
    int32_t hit;
  } kHits[] = {
      {200 + 150, 100 + 8 + 5, HTCAPTION},   {200 + 300 - 8 - 5, 100 + 8 + 5, HTCLOSE},
      {200 + 8 + 4, 100 + 8 + 5, HTSYSMENU}, {200 + 150, 100 + 8 + 18 + 5, HTMENU},
      {200 + 150, 100 + 200, HTCLIENT},      {200 + 1, 100 + 150, HTLEFT},
      {200 + 298, 100 + 150, HTRIGHT},       {200 + 150, 100 + 1, HTTOP},
      {200 + 150, 100 + 298, HTBOTTOM},      {200 + 1, 100 + 1, HTTOPLEFT},
      {200 + 299, 100 + 299, HTBOTTOMRIGHT}, {199, 150, HTNOWHERE},
  };
  for (const auto& h : kHits)
    EXPECT_EQ(SendMessageA(framed, WM_NCHITTEST, 0, MAKELPARAM(h.x, h.y)), h.hit) << h.x << "," << h.y;
}

// Update regions: InvalidateRect gathers a bounding rectangle, WM_PAINT
// comes when nothing else waits, BeginPaint hands over the rectangle,
// draws the frame, erases with the class brush and validates.
int g_paints = 0;
RECT g_paintRect{};
int g_erased = 0;
LRESULT PaintProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_PAINT) {
    ++g_paints;
    PAINTSTRUCT ps;
    BeginPaint(window, &ps);
    g_paintRect = ps.rcPaint;
    EndPaint(window, &ps);
    return 0;
  }
  if (message == WM_ERASEBKGND) ++g_erased;
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTreeTest, UpdateRegionsAndPainting) {
  WNDCLASSA c{};
  c.lpfnWndProc = PaintProc;
  c.lpszClassName = "WindowTreePaint";
  c.hbrBackground = COLOR_INFOBK + 1;
  ASSERT_NE(RegisterClassA(&c), 0);
  g_paints = 0;
  g_erased = 0;
  HWND w = CreateWindowExA(0, "WindowTreePaint", "", WS_POPUP | WS_BORDER, 0, 0, 42, 32, 0, 0, 0, nullptr);
  MSG msg;
  EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE)) << "hidden: nothing to paint";
  ShowWindow(w, SW_SHOWNA);
  PostMessageA(w, WM_USER, 0, 0);
  ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.message, WM_USER) << "posted messages come before WM_PAINT";
  ASSERT_TRUE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(msg.message, WM_PAINT);
  Drain();
  EXPECT_EQ(g_paints, 1);
  EXPECT_EQ(g_erased, 1);
  EXPECT_EQ(g_paintRect.right, 40);
  EXPECT_EQ(g_paintRect.bottom, 30);
  platform::WindowPixelsView v{};
  ASSERT_TRUE(platform::WindowPixels(w, &v));
  uint32_t pixel;
  std::memcpy(&pixel, v.bits, 4);
  EXPECT_EQ(pixel, 0xFFFFE1u) << "erased with the class's system colour";
  ASSERT_TRUE(platform::WindowFramePixels(w, &v));
  std::memcpy(&pixel, v.bits, 4);
  EXPECT_EQ(pixel, 0u) << "the border drawn in the frame colour";
  EXPECT_FALSE(PeekMessageA(&msg, 0, 0, 0, PM_NOREMOVE)) << "validated";
  // Two rectangles gather into their bounds; ValidateRect empties it.
  RECT a{2, 3, 5, 6}, b{10, 1, 12, 4};
  InvalidateRect(w, &a, 0);
  InvalidateRect(w, &b, 0);
  RECT u{};
  EXPECT_TRUE(GetUpdateRect(w, &u, 0));
  EXPECT_EQ(u.left, 2);
  EXPECT_EQ(u.top, 1);
  EXPECT_EQ(u.right, 12);
  EXPECT_EQ(u.bottom, 6);
  Drain();
  EXPECT_EQ(g_paints, 2);
  EXPECT_EQ(g_paintRect.left, 2);
  EXPECT_EQ(g_erased, 1) << "not asked to erase";
  InvalidateRect(w, nullptr, 1);
  ValidateRect(w, nullptr);
  EXPECT_FALSE(GetUpdateRect(w, &u, 0));
  Drain();
  EXPECT_EQ(g_paints, 2);
  DestroyWindow(w);
  UnregisterClassA("WindowTreePaint", 0);
}

// A shown child inside its parent draws into its top-level window's
// pixels; the parent painting again makes its children paint after it.
TEST_F(WindowTreeTest, ChildrenDrawIntoTheirTopLevelWindow) {
  WNDCLASSA c{};
  c.lpfnWndProc = PaintProc;
  c.lpszClassName = "WindowTreeWhite";
  c.hbrBackground = COLOR_WINDOW + 1;
  ASSERT_NE(RegisterClassA(&c), 0);
  HWND top = Make(WS_POPUP | WS_BORDER | WS_VISIBLE, 0, {0, 0, 50, 40});
  HWND child =
      CreateWindowExA(0, "WindowTreeWhite", "", WS_CHILD | WS_VISIBLE, 10, 5, 20, 10, top, 1, 0, nullptr);
  made_.push_back(child);
  HWND hidden = CreateWindowExA(0, "WindowTreeWhite", "", WS_CHILD, 0, 0, 5, 5, top, 2, 0, nullptr);
  made_.push_back(hidden);
  Drain();
  platform::WindowPixelsView v{};
  ASSERT_TRUE(platform::WindowFramePixels(top, &v));
  EXPECT_EQ(PixelAt(v, 1 + 10 + 3, 1 + 5 + 3), 0xFFFFFFu) << "the child in the top-level window's pixels";
  EXPECT_EQ(PixelAt(v, 1 + 3, 1 + 3), 0xC0C0C0u) << "the parent around it";
  platform::WindowPixelsView cv{};
  ASSERT_TRUE(platform::WindowPixels(child, &cv));
  EXPECT_EQ(cv.rowBytes, 50 * 4);
  EXPECT_EQ(cv.bits, v.bits + (6 * 50 + 11) * 4);
  ASSERT_TRUE(platform::WindowPixels(hidden, &cv));
  EXPECT_NE(cv.rowBytes, 50 * 4) << "a hidden child keeps pixels of its own";
  InvalidateRect(top, nullptr, 1);
  Drain();
  EXPECT_EQ(PixelAt(v, 1 + 10 + 3, 1 + 5 + 3), 0xFFFFFFu) << "painted again over the parent";
  DestroyWindow(child);
  DestroyWindow(hidden);
  UnregisterClassA("WindowTreeWhite", 0);
}

// A send to another thread's window waits for that thread; while waiting,
// the sender serves a send back to its own window.
HWND g_back = 0;
LRESULT ServerProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 1)
    return static_cast<LRESULT>(wParam) * 2 + SendMessageA(g_back, WM_USER + 2, 0, 0);
  return DefWindowProcA(window, message, wParam, lParam);
}
std::thread::id g_backThread;
LRESULT BackProc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 2) {
    g_backThread = std::this_thread::get_id();
    return 1000;
  }
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTreeTest, SendAcrossThreadsServesSendsBack) {
  WNDCLASSA c{};
  c.lpfnWndProc = ServerProc;
  c.lpszClassName = "WindowTreeServer";
  RegisterClassA(&c);
  c.lpfnWndProc = BackProc;
  c.lpszClassName = "WindowTreeBack";
  RegisterClassA(&c);
  g_back = CreateWindowExA(0, "WindowTreeBack", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
  HWND server = 0;
  std::atomic<bool> stop{false};
  std::atomic<bool> ready{false};
  std::thread other([&] {
    server = CreateWindowExA(0, "WindowTreeServer", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
    ready = true;
    MSG msg;
    while (!stop) {
      if (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
      std::this_thread::yield();
    }
    DestroyWindow(server);
  });
  while (!ready) std::this_thread::yield();
  EXPECT_EQ(SendMessageA(server, WM_USER + 1, 21, 0), 1042);
  EXPECT_EQ(g_backThread, std::this_thread::get_id()) << "the send back ran on its window's thread";
  EXPECT_EQ(platform::PendingSendsToThisThread(), 0);
  stop = true;
  other.join();
  EXPECT_EQ(SendMessageA(server, WM_USER + 1, 1, 0), 0) << "a window that is gone answers 0";
  // A window whose thread ended without destroying it answers 0 too.
  HWND orphan = 0;
  std::thread([&] {
    orphan = CreateWindowExA(0, "WindowTreeServer", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
  }).join();
  ASSERT_TRUE(IsWindow(orphan));
  EXPECT_EQ(SendMessageA(orphan, WM_USER + 1, 1, 0), 0);
  EXPECT_TRUE(DestroyWindow(orphan)) << "any thread may end it now";
  DestroyWindow(g_back);
  UnregisterClassA("WindowTreeServer", 0);
  UnregisterClassA("WindowTreeBack", 0);
}

// Activating a window while another thread's window is active does not
// wait for that thread, which may be blocked (an engine stopped at a break
// on its own thread): the other thread hears WM_NCACTIVATE, WM_ACTIVATE and
// WM_ACTIVATEAPP when it takes its messages.
TEST_F(WindowTreeTest, ActivationDoesNotWaitForAnotherThreadsWindow) {
  HWND mine = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
  HWND theirs = 0;
  std::atomic<int> step{0};
  std::vector<uint32_t> heard;
  std::thread other([&] {
    theirs = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    SetActiveWindow(theirs);
    step = 1;
    while (step != 2) std::this_thread::yield();  // blocked: takes no message
    g_treeSeen.clear();
    MSG msg;
    while (PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
    for (const TreeSeen& s : g_treeSeen)
      if (s.window == theirs) heard.push_back(s.message);
    DestroyWindow(theirs);
  });
  while (step != 1) std::this_thread::yield();
  EXPECT_NE(SetForegroundWindow(mine), 0);
  EXPECT_EQ(GetActiveWindow(), mine);
  step = 2;
  other.join();
  EXPECT_EQ(heard, (std::vector<uint32_t>{WM_NCACTIVATE, WM_ACTIVATE, WM_ACTIVATEAPP}));
  // The other thread's window going hands the activation back to this
  // thread's through its queue: taken here, not left to the next test.
  Drain();
}

// Subclass chains through 32-bit GWL_WNDPROC words: each procedure hands
// on to the word it replaced through CallWindowProcA.
LONG g_firstPrevious = 0;
LONG g_secondPrevious = 0;
LRESULT FirstSubclass(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 5)
    return 10 + CallWindowProcA(
                    reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(static_cast<uint32_t>(g_firstPrevious))),
                    w, m, wp, lp);
  return CallWindowProcA(
      reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(static_cast<uint32_t>(g_firstPrevious))), w, m, wp,
      lp);
}
LRESULT SecondSubclass(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
  if (m == WM_USER + 5)
    return 100 + CallWindowProcA(reinterpret_cast<WNDPROC>(
                                     static_cast<uintptr_t>(static_cast<uint32_t>(g_secondPrevious))),
                                 w, m, wp, lp);
  return CallWindowProcA(
      reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(static_cast<uint32_t>(g_secondPrevious))), w, m, wp,
      lp);
}
LRESULT BaseProc(HWND w, uint32_t m, WPARAM wp, LPARAM lp) {
  return m == WM_USER + 5 ? 1 : DefWindowProcA(w, m, wp, lp);
}

TEST_F(WindowTreeTest, SubclassChainsThroughProcedureWords) {
  WNDCLASSA c{};
  c.lpfnWndProc = BaseProc;
  c.lpszClassName = "WindowTreeChain";
  RegisterClassA(&c);
  HWND w = CreateWindowExA(0, "WindowTreeChain", "", 0, 0, 0, 1, 1, 0, 0, 0, nullptr);
  const LONG base = GetWindowLongA(w, GWL_WNDPROC);
  EXPECT_NE(base, 0);
  EXPECT_EQ(platform::WindowProcWord(BaseProc), base) << "one word for one procedure";
  g_firstPrevious = SetWindowLongA(w, GWL_WNDPROC, platform::WindowProcWord(FirstSubclass));
  EXPECT_EQ(g_firstPrevious, base);
  g_secondPrevious = SetWindowLongA(w, GWL_WNDPROC, platform::WindowProcWord(SecondSubclass));
  EXPECT_EQ(SendMessageA(w, WM_USER + 5, 0, 0), 111);
  // Unwound in order: the chain is back to the class procedure.
  EXPECT_EQ(SetWindowLongA(w, GWL_WNDPROC, g_secondPrevious), platform::WindowProcWord(SecondSubclass));
  EXPECT_EQ(SendMessageA(w, WM_USER + 5, 0, 0), 11);
  SetWindowLongA(w, GWL_WNDPROC, g_firstPrevious);
  EXPECT_EQ(SendMessageA(w, WM_USER + 5, 0, 0), 1);
  EXPECT_EQ(GetWindowLongPtrA(w, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&BaseProc));
  EXPECT_EQ(SetWindowLongA(w, GWL_WNDPROC, 0x7E50FFFF), 0) << "a word that names nothing is refused";
  EXPECT_EQ(CallWindowProcA(reinterpret_cast<WNDPROC>(uintptr_t{0x7E50FFFF}), w, WM_USER + 5, 0, 0), 0);
  DestroyWindow(w);
  UnregisterClassA("WindowTreeChain", 0);
}

// Injected input: a press activates the window under the point and reaches
// it in client coordinates, a press on the caption arrives as a non-client
// message, keys go to the focus window, and a disabled window gets nothing.
TEST_F(WindowTreeTest, InjectedInputFindsItsWindow) {
  HWND back = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, {0, 0, 200, 200});
  HWND front = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, {300, 0, 500, 200});
  HWND child = Make(WS_CHILD | WS_VISIBLE, back, {10, 10, 60, 60});
  ASSERT_EQ(GetActiveWindow(), front);
  Drain();
  EXPECT_EQ(platform::InjectMouse(WM_LBUTTONDOWN, 8 + 10 + 3, 26 + 10 + 4, MK_LBUTTON), child);
  EXPECT_EQ(GetActiveWindow(), back) << "the click activated its top-level window";
  MSG msg;
  ASSERT_TRUE(PeekMessageA(&msg, child, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(msg.lParam, MAKELPARAM(3, 4));
  EXPECT_EQ(platform::InjectMouse(WM_LBUTTONDOWN, 400, 10, MK_LBUTTON), front);
  ASSERT_TRUE(PeekMessageA(&msg, front, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
  EXPECT_EQ(msg.wParam, static_cast<WPARAM>(HTCAPTION));
  EXPECT_EQ(GetActiveWindow(), front);
  SetFocus(child);
  EXPECT_EQ(platform::PostKeyMessage(0, 'A', true), 1);
  ASSERT_TRUE(PeekMessageA(&msg, 0, WM_KEYDOWN, WM_KEYDOWN, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, child);
  platform::PostKeyMessage(0, 'A', false);
  EnableWindow(back, 0);
  EXPECT_EQ(platform::InjectMouse(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON), 0u);
  EXPECT_EQ(platform::InjectKey('B', true), 0u);
  platform::InjectKey('B', false);
  EnableWindow(back, 1);
  Drain();
}

// What the input's way remembers between messages (a window's screen
// origin, the capture's answer, the procedure a message goes to) follows
// every change: a parent moved or reframed, a window disabled, the capture
// set and released, a procedure replaced, a window ended.
int g_countedA = 0;
int g_countedB = 0;
LRESULT CountingProcA(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) ++g_countedA;
  return DefWindowProcA(window, message, wParam, lParam);
}
LRESULT CountingProcB(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_USER + 7) ++g_countedB;
  return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(WindowTreeTest, RememberedAnswersFollowEveryChange) {
  HWND top = Make(WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, {0, 0, 200, 200});
  HWND child = Make(WS_CHILD | WS_VISIBLE, top, {10, 10, 60, 60});
  Drain();
  auto origin = [](HWND w) {
    POINT p{0, 0};
    return ClientToScreen(w, &p) ? p : POINT{-1, -1};
  };
  // The frame's sides are 8 pixels, its top 26 (caption and sizing frame).
  EXPECT_EQ(origin(child).x, 18);
  EXPECT_EQ(origin(child).y, 36);
  SetWindowPos(top, 0, 100, 50, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(origin(child).x, 118);
  EXPECT_EQ(origin(child).y, 86);
  POINT back{118, 86};
  ASSERT_TRUE(ScreenToClient(child, &back));
  EXPECT_EQ(back.x, 0);
  EXPECT_EQ(back.y, 0);
  SetWindowLongA(top, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE));  // no frame now
  EXPECT_EQ(origin(child).x, 110);
  EXPECT_EQ(origin(child).y, 60);

  // Moves under the capture, in its client coordinates as they are now.
  auto move = [](int32_t x, int32_t y) {
    const HWND to = platform::InjectMouse(WM_MOUSEMOVE, x, y, 0);
    MSG msg{};
    if (to && PeekMessageA(&msg, to, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE))
      return std::pair<HWND, LPARAM>{to, msg.lParam};
    return std::pair<HWND, LPARAM>{to, -1};
  };
  EXPECT_EQ(move(105, 55), std::make_pair(top, MAKELPARAM(5, 5))) << "no capture yet";
  EXPECT_EQ(move(115, 65), std::make_pair(child, MAKELPARAM(5, 5)));
  SetCapture(child);
  EXPECT_EQ(move(115, 65), std::make_pair(child, MAKELPARAM(5, 5)));
  SetWindowPos(top, 0, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  EXPECT_EQ(move(15, 15), std::make_pair(child, MAKELPARAM(5, 5)));
  EXPECT_EQ(move(300, 300), std::make_pair(child, MAKELPARAM(290, 290)))
      << "the capture takes moves anywhere";
  EnableWindow(top, 0);
  EXPECT_EQ(move(15, 15).first, 0u) << "a disabled parent takes nothing";
  EnableWindow(top, 1);
  EXPECT_EQ(move(15, 15), std::make_pair(child, MAKELPARAM(5, 5)));
  ReleaseCapture();
  EXPECT_EQ(move(70, 70), std::make_pair(top, MAKELPARAM(70, 70)));

  // The procedure a message goes to, through a replacement and back.
  SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProcA));
  g_countedA = g_countedB = 0;
  const MSG user{child, WM_USER + 7, 0, 0, 0, {0, 0}};
  DispatchMessageA(&user);
  EXPECT_EQ(g_countedA, 1);
  const LONG_PTR previous =
      SetWindowLongPtrA(child, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CountingProcB));
  EXPECT_EQ(previous, reinterpret_cast<LONG_PTR>(&CountingProcA));
  DispatchMessageA(&user);
  EXPECT_EQ(g_countedA, 1);
  EXPECT_EQ(g_countedB, 1);

  // An ended window answers nothing.
  DestroyWindow(child);
  EXPECT_EQ(origin(child).x, -1);
  DispatchMessageA(&user);
  EXPECT_EQ(g_countedB, 1);
  Drain();
}

// The caption and frame as drawn: written out as a PNG to look at, and
// checked against the colours of the scheme at known places.
void WritePng(const std::string& path, const platform::WindowPixelsView& v) {
  std::vector<uint8_t> raw;
  for (int32_t y = 0; y < v.height; ++y) {
    raw.push_back(0);
    for (int32_t x = 0; x < v.width; ++x) {
      uint32_t p;
      std::memcpy(&p, v.bits + y * v.rowBytes + x * 4, 4);
      raw.push_back(static_cast<uint8_t>(p >> 16));
      raw.push_back(static_cast<uint8_t>(p >> 8));
      raw.push_back(static_cast<uint8_t>(p));
    }
  }
  uLongf size = compressBound(raw.size());
  std::vector<uint8_t> z(size);
  compress(z.data(), &size, raw.data(), raw.size());
  z.resize(size);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return;
  auto chunk = [f](const char* type, const std::vector<uint8_t>& data) {
    uint8_t len[4] = {uint8_t(data.size() >> 24), uint8_t(data.size() >> 16), uint8_t(data.size() >> 8),
                      uint8_t(data.size())};
    std::fwrite(len, 1, 4, f);
    std::vector<uint8_t> body(type, type + 4);
    body.insert(body.end(), data.begin(), data.end());
    std::fwrite(body.data(), 1, body.size(), f);
    const uLong crc = crc32(0, body.data(), static_cast<uInt>(body.size()));
    uint8_t c[4] = {uint8_t(crc >> 24), uint8_t(crc >> 16), uint8_t(crc >> 8), uint8_t(crc)};
    std::fwrite(c, 1, 4, f);
  };
  const uint8_t sig[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::fwrite(sig, 1, 8, f);
  std::vector<uint8_t> ihdr = {uint8_t(v.width >> 24),
                               uint8_t(v.width >> 16),
                               uint8_t(v.width >> 8),
                               uint8_t(v.width),
                               uint8_t(v.height >> 24),
                               uint8_t(v.height >> 16),
                               uint8_t(v.height >> 8),
                               uint8_t(v.height),
                               8,
                               2,
                               0,
                               0,
                               0};
  chunk("IHDR", ihdr);
  chunk("IDAT", z);
  chunk("IEND", {});
  std::fclose(f);
}

uint32_t PixelAt(const platform::WindowPixelsView& v, int32_t x, int32_t y) {
  uint32_t p;
  std::memcpy(&p, v.bits + y * v.rowBytes + x * 4, 4);
  return p & 0xFFFFFF;
}

int g_barPaints = 0;
void BarPainter(HWND, HDC dc, const RECT* bar) {
  ++g_barPaints;
  RECT item{bar->left + 4, bar->top + 4, bar->left + 30, bar->bottom - 4};
  HBRUSH brush = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(dc, &item, brush);
  DeleteObject(brush);
}

TEST_F(WindowTreeTest, CaptionAndFrameAreDrawnIntoThePixels) {
  platform::SetMenuBarPainter(BarPainter);
  g_barPaints = 0;
  HWND w = Make(WS_OVERLAPPEDWINDOW, 0, {0, 0, 240, 120}, 0, "Kemra caption");
  SetMenu(w, 3);
  ShowWindow(w, SW_SHOW);
  Drain();
  platform::SetMenuBarPainter(nullptr);
  platform::WindowPixelsView v{};
  ASSERT_TRUE(platform::WindowFramePixels(w, &v));
  ASSERT_EQ(v.width, 240);
  if (const char* dir = std::getenv("KEMRA_TEST_PNG_DIR")) WritePng(std::string(dir) + "/caption.png", v);
  EXPECT_GE(g_barPaints, 1) << "the bar is drawn with the frame";
  EXPECT_EQ(PixelAt(v, 120, 8 + 2), 0x000080u) << "the active caption";
  EXPECT_EQ(PixelAt(v, 0, 60), 0xFFFFFFu) << "the raised edge's light side";
  EXPECT_EQ(PixelAt(v, 239, 60), 0x000000u) << "its dark side";
  EXPECT_EQ(PixelAt(v, 4, 60), 0xC0C0C0u) << "the frame";
  EXPECT_EQ(PixelAt(v, 8 + 10, 26 + 10), 0xFF0000u) << "the menu bar's painter";
  EXPECT_EQ(PixelAt(v, 200, 26 + 10), 0xC0C0C0u) << "the menu bar";
  EXPECT_EQ(PixelAt(v, 120, 60), 0xC0C0C0u) << "the client area erased with COLOR_BTNFACE + 1";
  // Title text: some white pixels in the caption left of the boxes.
  int white = 0;
  for (int32_t x = 30; x < 150; ++x)
    for (int32_t y = 9; y < 25; ++y) white += PixelAt(v, x, y) == 0xFFFFFFu;
  EXPECT_GT(white, 20);
  // Inactive: the caption turns grey.
  HWND other = Make(WS_POPUP | WS_VISIBLE, 0, {300, 300, 310, 310});
  ASSERT_EQ(GetActiveWindow(), other);
  EXPECT_EQ(PixelAt(v, 120, 8 + 2), 0x808080u);
}

// A palette's caption (a tool window's): its owner draws a box at the
// caption's left, so the title starts at the inset asked for. Without the
// inset the title starts at the caption's left. (The white of the close
// box's edge at the right is not counted.)
TEST_F(WindowTreeTest, ACaptionInsetKeepsTheTitleClearOfTheLeftAndTheBoxes) {
  constexpr int32_t kInset = 23;
  for (const bool inset : {false, true}) {
    SCOPED_TRACE(inset);
    HWND w = Make(WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, {0, 0, 120, 80}, WS_EX_TOOLWINDOW,
                  "Browser Browser Browser Browser");
    if (inset) {
      ASSERT_TRUE(platform::SetCaptionInset(w, kInset));
    }
    ShowWindow(w, SW_SHOW);
    Drain();
    platform::WindowPixelsView v{};
    ASSERT_TRUE(platform::WindowFramePixels(w, &v));
    int left = 0, middle = 0;
    for (int32_t y = 5; y < 14; ++y)
      for (int32_t x = 4; x < 120 - 20; ++x)
        if (PixelAt(v, x, y) == 0xFFFFFFu) (x < kInset ? left : middle) += 1;
    EXPECT_EQ(left > 0, !inset) << "title pixels left of the inset";
    EXPECT_GT(middle, 10);
    DestroyWindow(w);
  }
  EXPECT_FALSE(platform::SetCaptionInset(0, 5));
}

}  // namespace
