// Injected input's way into the window tree: the test driver and the
// presenter press, move, release, turn the wheel, press keys and type
// through these calls, which set the virtual keyboard and cursor, find the
// window the input belongs to (capture, hit test, key target, open menu),
// tell a double click from two presses, and post the message.
#include <atomic>
#include <cstdlib>
#include <mutex>

#include "platform/Clock.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowTree.h"
#include "platform/win/WindowTreeState.h"

namespace platform {
namespace {

bool IsButtonPress(uint32_t message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

// The physical button of a client mouse message's button (0 for a move):
// with the buttons swapped the left-button messages come from the right one.
int32_t PhysicalButton(uint32_t message) {
  if (message == WM_MOUSEMOVE) return 0;  // the common case asks nothing of the settings
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
      return swapped ? VK_RBUTTON : VK_LBUTTON;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
      return swapped ? VK_LBUTTON : VK_RBUTTON;
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
    case WM_MBUTTONDBLCLK:
      return VK_MBUTTON;
    default:
      return 0;
  }
}

bool IsButtonRelease(uint32_t message) {
  return message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP;
}

// Whether a press of `message` on `window` (in the client area or not) at a
// screen point completes a double click with the press before it; the
// press is remembered for the next one, and a double click starts anew.
bool IsSecondPress(HWND window, uint32_t message, bool client, POINT at) {
  const uint32_t now = GetTickCount();
  const uint32_t limit = GetDoubleClickTime();
  // The box is centred on the first press.
  const int32_t halfWidth = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
  const int32_t halfHeight = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
  State& s = Shared();
  std::lock_guard<std::mutex> g(s.lock);
  State::Press& last = s.lastPress;
  const bool second = last.window == window && last.message == message && last.client == client &&
                      now - last.time <= limit && std::abs(at.x - last.at.x) <= halfWidth &&
                      std::abs(at.y - last.at.y) <= halfHeight;
  last = second ? State::Press{} : State::Press{window, message, client, now, at};
  return second;
}

bool HasDoubleClicks(HWND window) {
  auto w = FindWindow(window);
  if (!w) return false;
  std::lock_guard<std::mutex> g(Shared().lock);
  return w->alive && (w->windowClass->info.style & CS_DBLCLKS) != 0;
}

// Posts a key message with its lParam: a repeat count of 1, the context
// bit, the previous state and the transition.
int32_t PostKeyWithState(HWND window, int32_t key, bool down, bool forceSys, bool textApart) {
  const bool wasDown = (GetAsyncKeyState(key) & 0x8000) != 0;
  InputSetKey(key, down);
  const bool altDown = (GetAsyncKeyState(VK_MENU) & 0x8000) != 0;
  const bool ctrlDown = (GetAsyncKeyState(VK_CONTROL) & 0x8000) != 0;
  // Alt with Ctrl is the keyboard's AltGr: plain key messages.
  const bool sys = forceSys || (!ctrlDown && (altDown || key == VK_MENU || key == VK_F10));
  uint32_t flags = 1;
  if (forceSys || altDown) flags |= KF_ALTDOWN << 16;
  if (wasDown || !down) flags |= KF_REPEAT << 16;
  if (!down) flags |= KF_UP << 16;
  if (textApart) flags |= kKeyTextApart;
  const uint32_t message = sys ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
  return PostMessageA(window, message, static_cast<WPARAM>(key),
                      static_cast<LPARAM>(static_cast<int32_t>(flags)));
}

// A window moved by its caption or sized by its sizing frame while the
// primary button stays down, as a press there starts it.
struct FrameMovePlace {
  HWND window = 0;
  int32_t hit = HTNOWHERE;
  POINT start{};  // the screen point of the press
  RECT place{};   // the window's rectangle then, in its parent's client coordinates
};

struct FrameMove {
  std::mutex lock;
  FrameMovePlace now;
  // Whether now.window is set, for the moves that find no frame move under
  // way without the lock (nearly all); changed with it, under the lock.
  std::atomic<bool> underWay{false};
};

FrameMove& TheFrameMove() {
  static FrameMove move;
  return move;
}

// The window beneath a transparent one at a screen point: the topmost
// visible sibling below it that holds the point (its deepest visible child
// there), else the parent of a child window; 0 for a top-level one.
HWND WindowBeneath(HWND window, POINT screen) {
  for (HWND w = GetWindow(window, GW_HWNDNEXT); w; w = GetWindow(w, GW_HWNDNEXT)) {
    RECT r{};
    if (!IsWindowVisible(w) || !GetWindowRect(w, &r) || screen.x < r.left || screen.x >= r.right ||
        screen.y < r.top || screen.y >= r.bottom)
      continue;
    for (int32_t depth = 0; depth < 64; ++depth) {
      POINT p = screen;
      ScreenToClient(w, &p);
      const HWND child = ChildWindowFromPoint(w, p);
      if (!child || child == w || !IsWindowVisible(child)) break;
      w = child;
    }
    return w;
  }
  return (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) ? GetParent(window) : 0;
}

bool IsSizingHit(int32_t hit) { return hit >= HTLEFT && hit <= HTBOTTOMRIGHT; }

bool PrimaryButtonDown() {
  return (GetAsyncKeyState(GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000) != 0;
}

void EndFrameMove() {
  FrameMove& m = TheFrameMove();
  std::lock_guard<std::mutex> g(m.lock);
  m.now.window = 0;
  m.underWay.store(false, std::memory_order_release);
}

// The window follows the cursor: its corner moves with it, or the edges
// the press took.
void FollowFrameMove(POINT at) {
  FrameMovePlace m;
  {
    FrameMove& live = TheFrameMove();
    std::lock_guard<std::mutex> g(live.lock);
    m = live.now;
  }
  const int32_t dx = at.x - m.start.x, dy = at.y - m.start.y;
  RECT r = m.place;
  if (m.hit == HTCAPTION) {
    SetWindowPos(m.window, 0, r.left + dx, r.top + dy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return;
  }
  if (m.hit == HTLEFT || m.hit == HTTOPLEFT || m.hit == HTBOTTOMLEFT) r.left += dx;
  if (m.hit == HTRIGHT || m.hit == HTTOPRIGHT || m.hit == HTBOTTOMRIGHT) r.right += dx;
  if (m.hit == HTTOP || m.hit == HTTOPLEFT || m.hit == HTTOPRIGHT) r.top += dy;
  if (m.hit == HTBOTTOM || m.hit == HTBOTTOMLEFT || m.hit == HTBOTTOMRIGHT) r.bottom += dy;
  // The frame keeps room for itself: a smaller size is not taken.
  constexpr int32_t kSmallest = 40;
  if (r.right - r.left < kSmallest || r.bottom - r.top < kSmallest) return;
  SetWindowPos(m.window, 0, r.left, r.top, r.right - r.left, r.bottom - r.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

// A move whose window went or whose button is up (a reset) has ended.
HWND FrameMoveWindow() {
  FrameMove& m = TheFrameMove();
  if (!m.underWay.load(std::memory_order_acquire)) return 0;
  std::lock_guard<std::mutex> g(m.lock);
  if (m.now.window && (!IsWindow(m.now.window) || !PrimaryButtonDown())) m.now.window = 0;
  m.underWay.store(m.now.window != 0, std::memory_order_release);
  return m.now.window;
}

bool BeginFrameMove(HWND window, int32_t hit, POINT screen) {
  if (window && FrameMoveWindow() == window) return true;
  if ((hit != HTCAPTION && !IsSizingHit(hit)) || !IsWindow(window) || IsZoomed(window) || IsIconic(window) ||
      !PrimaryButtonDown())
    return false;
  RECT place{};
  GetWindowRect(window, &place);
  if (const HWND parent = GetAncestor(window, GA_PARENT);
      parent && (static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & WS_CHILD)) {
    POINT corner{place.left, place.top};
    ScreenToClient(parent, &corner);
    place = RECT{corner.x, corner.y, corner.x + (place.right - place.left),
                 corner.y + (place.bottom - place.top)};
  }
  FrameMove& m = TheFrameMove();
  std::lock_guard<std::mutex> g(m.lock);
  m.now = FrameMovePlace{window, hit, screen, place};
  m.underWay.store(window != 0, std::memory_order_release);
  return true;
}

HWND KeyInputWindow() {
  HWND popup = 0;
  if (MenuOpenFor(&popup)) return popup;
  return KeyTargetWindow();
}

namespace {

bool OwnThreadsWindow(HWND window) {
  auto w = FindWindow(window);
  return !w || w->thread == ThisThread();
}

// The rest of a mouse event's way once its window is found: the hit test,
// activation on a press, labels letting it through, double clicks, and the
// message posted in client or frame terms. A window of another thread takes
// it through that thread's queue (kRoutedMouseMessage) and routes it there,
// as the system hands mouse input to the thread owning the window: the
// caller never waits on a thread that may be blocked (an engine stopped at
// a break on a debug thread while the mouse passes over its frame).
HWND RouteMouse(HWND target, bool captured, POINT client, uint32_t message, int32_t screenX, int32_t screenY,
                uint32_t keys) {
  if (!captured && !OwnThreadsWindow(target))
    return PostMessageA(target, kRoutedMouseMessage, (static_cast<WPARAM>(keys & 0xFFFF) << 16) | message,
                        MAKELPARAM(screenX, screenY))
               ? target
               : 0;
  int32_t hit = HTCLIENT;
  if (!captured)
    hit = static_cast<int32_t>(SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screenX, screenY)));
  const bool press = IsButtonPress(message);
  if (press && !captured) {
    HWND root = GetAncestor(target, GA_ROOT);
    if (root && ActiveWindowOfProcess() != root) {
      const LRESULT answer = SendMessageA(target, WM_MOUSEACTIVATE, static_cast<WPARAM>(root),
                                          MAKELPARAM(hit, static_cast<int32_t>(message)));
      if (answer != MA_NOACTIVATE && answer != MA_NOACTIVATEANDEAT) ActivateTopLevel(root, WA_CLICKACTIVE);
      if (answer == MA_ACTIVATEANDEAT || answer == MA_NOACTIVATEANDEAT) return target;
    }
  }
  // A window answering HTTRANSPARENT (a label, a group box's frame) lets
  // the mouse through to the window beneath it.
  for (int32_t depth = 0; hit == HTTRANSPARENT && depth < 64; ++depth) {
    target = WindowBeneath(target, POINT{screenX, screenY});
    if (!target || !EnabledWithAncestors(target)) return 0;
    if (!OwnThreadsWindow(target))
      return PostMessageA(target, kRoutedMouseMessage, (static_cast<WPARAM>(keys & 0xFFFF) << 16) | message,
                          MAKELPARAM(screenX, screenY))
                 ? target
                 : 0;
    hit = static_cast<int32_t>(SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(screenX, screenY)));
  }
  if (hit == HTNOWHERE || hit == HTERROR || hit == HTTRANSPARENT) return 0;
  // A double click: in the client area only for a class that asks for them.
  if (press && IsSecondPress(target, message, hit == HTCLIENT, POINT{screenX, screenY}) &&
      (hit != HTCLIENT || HasDoubleClicks(target)))
    message += WM_LBUTTONDBLCLK - WM_LBUTTONDOWN;
  if (hit == HTCLIENT) {
    POINT p = client;
    if (!captured) ScreenToClient(target, &p);
    return PostMessageA(target, message, keys, MAKELPARAM(p.x, p.y)) ? target : 0;
  }
  if (message < WM_MOUSEMOVE || message > WM_MBUTTONDBLCLK) return 0;
  const uint32_t nc = message - WM_MOUSEMOVE + WM_NCMOUSEMOVE;
  return PostMessageA(target, nc, static_cast<WPARAM>(hit), MAKELPARAM(screenX, screenY)) ? target : 0;
}

}  // namespace

HWND InjectMouse(uint32_t message, int32_t screenX, int32_t screenY, uint32_t keys) {
  if (message == WM_MOUSEWHEEL)
    return InjectWheel(static_cast<int16_t>(keys >> 16), screenX, screenY, keys & 0xFFFF);
  InputMoveCursor(screenX, screenY);
  const int32_t button = PhysicalButton(message);
  // A window moving with the mouse takes the moves; a release ends the move
  // and is spent on it.
  if (const HWND moving = FrameMoveWindow()) {
    if (message == WM_MOUSEMOVE) {
      FollowFrameMove(POINT{screenX, screenY});
      return moving;
    }
    if (IsButtonRelease(message)) {
      EndFrameMove();
      InputSetKey(button, false);
      return moving;
    }
  }
  if (button) InputSetKey(button, !IsButtonRelease(message));
  // The capture takes the input in its client area, as the point is now.
  bool enabled = false;
  POINT client{screenX, screenY};
  HWND target = CaptureForInput(&enabled, &client);
  const bool captured = target != 0;
  if (!captured) {
    target = WindowFromPoint(POINT{screenX, screenY});
    enabled = target && EnabledWithAncestors(target);
  }
  if (!target || !enabled) return 0;
  return RouteMouse(target, captured, client, message, screenX, screenY, keys);
}

LRESULT FinishRoutedMouse(HWND window, WPARAM wParam, LPARAM lParam) {
  if (!IsWindow(window) || !EnabledWithAncestors(window)) return 0;
  const int32_t x = static_cast<int16_t>(lParam & 0xFFFF), y = static_cast<int16_t>((lParam >> 16) & 0xFFFF);
  RouteMouse(window, false, POINT{x, y}, static_cast<uint32_t>(wParam & 0xFFFF), x, y,
             static_cast<uint32_t>((wParam >> 16) & 0xFFFF));
  return 0;
}

HWND InjectWheel(int32_t delta, int32_t screenX, int32_t screenY, uint32_t keys) {
  InputMoveCursor(screenX, screenY);
  const HWND target = KeyTargetWindow();
  if (!target || delta == 0 || !EnabledWithAncestors(target)) return 0;
  const WPARAM wParam = (keys & 0xFFFF) | (static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16);
  return PostMessageA(target, WM_MOUSEWHEEL, wParam, MAKELPARAM(screenX, screenY)) ? target : 0;
}

HWND InjectKey(int32_t key, bool down, bool alt, bool textApart) {
  if (key < 0 || key > 255) return 0;
  const HWND target = KeyInputWindow();
  if (!target || !EnabledWithAncestors(target)) {
    InputSetKey(key, down);  // the key is pressed all the same
    return 0;
  }
  return PostKeyWithState(target, key, down, alt, textApart) ? target : 0;
}

int32_t InjectText(const char* utf8) {
  if (!utf8) return 0;
  const HWND target = KeyInputWindow();
  if (!target || !EnabledWithAncestors(target)) return 0;
  int32_t posted = 0;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8);
  while (*s) {
    uint32_t c = *s++;
    int more = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
    if (more) c &= 0x3Fu >> more;
    for (; more > 0 && (*s & 0xC0) == 0x80; --more) c = (c << 6) | (*s++ & 0x3Fu);
    if (more == 0 && c >= 0x20 && c < 0x100 && c != 0x7F && PostMessageA(target, WM_CHAR, c, 1)) ++posted;
  }
  return posted;
}

int32_t PostKeyMessage(HWND window, int32_t key, bool down, bool alt) {
  if (!window) return InjectKey(key, down, alt) ? 1 : 0;
  if (!IsWindow(window)) return 0;
  return PostKeyWithState(window, key, down, alt, false);
}

int32_t PostMouseMessage(HWND window, uint32_t message, int32_t x, int32_t y, uint32_t keys) {
  if (!window) return InjectMouse(message, x, y, keys) ? 1 : 0;
  if (!IsWindow(window)) return 0;
  return PostMessageA(window, message, keys, MAKELPARAM(x, y));
}

}  // namespace platform
