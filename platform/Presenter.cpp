// The presenter on SDL2: a desktop window with a software surface per shown
// top-level window, a copy of the pixels last uploaded to find the rows that
// changed, and the translation of SDL's events into window messages through
// the virtual-key table below.
#include "platform/Presenter.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

#include "platform/SdlLoader.h"
#include "platform/SdlStart.h"
#include "platform/win/Clipboard.h"
#include "platform/win/Dialogs.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowTree.h"
#if __has_include("platform/win/FileDrops.h")
#include "platform/win/FileDrops.h"
#endif
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"

namespace platform {
namespace {

// Desktop keys to virtual keys: those that are not letters or digits (which
// map to their capitals and themselves).
struct KeyRow {
  SDL_Keycode sdl;
  int32_t vk;
};
// clang-format off
constexpr KeyRow kVirtualKeys[] = {
    // desktop key          virtual key
    {SDLK_BACKSPACE,        VK_BACK},
    {SDLK_TAB,              VK_TAB},
    {SDLK_RETURN,           VK_RETURN},
    {SDLK_RETURN2,          VK_RETURN},
    {SDLK_KP_ENTER,         VK_RETURN},
    {SDLK_ESCAPE,           VK_ESCAPE},
    {SDLK_SPACE,            VK_SPACE},
    {SDLK_LSHIFT,           VK_SHIFT},
    {SDLK_RSHIFT,           VK_SHIFT},
    {SDLK_LCTRL,            VK_CONTROL},
    {SDLK_RCTRL,            VK_CONTROL},
    {SDLK_LALT,             VK_MENU},
    {SDLK_RALT,             VK_MENU},
    {SDLK_PAUSE,            VK_PAUSE},
    {SDLK_CAPSLOCK,         VK_CAPITAL},
    {SDLK_PAGEUP,           VK_PRIOR},
    {SDLK_PAGEDOWN,         VK_NEXT},
    {SDLK_END,              VK_END},
    {SDLK_HOME,             VK_HOME},
    {SDLK_LEFT,             VK_LEFT},
    {SDLK_UP,               VK_UP},
    {SDLK_RIGHT,            VK_RIGHT},
    {SDLK_DOWN,             VK_DOWN},
    {SDLK_INSERT,           VK_INSERT},
    {SDLK_DELETE,           VK_DELETE},
    {SDLK_KP_0,             VK_NUMPAD0},
    {SDLK_KP_1,             VK_NUMPAD0 + 1},
    {SDLK_KP_2,             VK_NUMPAD0 + 2},
    {SDLK_KP_3,             VK_NUMPAD0 + 3},
    {SDLK_KP_4,             VK_NUMPAD0 + 4},
    {SDLK_KP_5,             VK_NUMPAD0 + 5},
    {SDLK_KP_6,             VK_NUMPAD0 + 6},
    {SDLK_KP_7,             VK_NUMPAD0 + 7},
    {SDLK_KP_8,             VK_NUMPAD0 + 8},
    {SDLK_KP_9,             VK_NUMPAD0 + 9},
    {SDLK_KP_MULTIPLY,      VK_MULTIPLY},
    {SDLK_KP_PLUS,          VK_ADD},
    {SDLK_KP_MINUS,         VK_SUBTRACT},
    {SDLK_KP_PERIOD,        VK_DECIMAL},
    {SDLK_KP_DIVIDE,        VK_DIVIDE},
    {SDLK_F1,               VK_F1},
    {SDLK_F2,               VK_F1 + 1},
    {SDLK_F3,               VK_F1 + 2},
    {SDLK_F4,               VK_F1 + 3},
    {SDLK_F5,               VK_F1 + 4},
    {SDLK_F6,               VK_F1 + 5},
    {SDLK_F7,               VK_F1 + 6},
    {SDLK_F8,               VK_F1 + 7},
    {SDLK_F9,               VK_F1 + 8},
    {SDLK_F10,              VK_F1 + 9},
    {SDLK_F11,              VK_F1 + 10},
    {SDLK_F12,              VK_F1 + 11},
    {SDLK_SEMICOLON,        VK_OEM_1},
    {SDLK_EQUALS,           VK_OEM_PLUS},
    {SDLK_COMMA,            VK_OEM_COMMA},
    {SDLK_MINUS,            VK_OEM_MINUS},
    {SDLK_PERIOD,           VK_OEM_PERIOD},
    {SDLK_SLASH,            VK_OEM_2},
    {SDLK_BACKQUOTE,        VK_OEM_3},
    {SDLK_LEFTBRACKET,      VK_OEM_4},
    {SDLK_BACKSLASH,        VK_OEM_5},
    {SDLK_RIGHTBRACKET,     VK_OEM_6},
    {SDLK_QUOTE,            VK_OEM_7},
};
// clang-format on

// The virtual key of a desktop key; 0 for a key the table does not know.
int32_t VirtualKeyOf(SDL_Keycode key) {
  if (key >= SDLK_a && key <= SDLK_z) return 'A' + (key - SDLK_a);
  if (key >= SDLK_0 && key <= SDLK_9) return '0' + (key - SDLK_0);
  for (const KeyRow& row : kVirtualKeys)
    if (row.sdl == key) return row.vk;
  return 0;
}

bool IsPopupWindow(HWND window) {
  return (static_cast<uint32_t>(GetWindowLongA(window, GWL_STYLE)) & WS_POPUP) != 0 ||
         IsMenuPopupWindow(window);
}

// The pixels a desktop window shows: the whole window, its caption, frame
// and menu bar with the client area.
bool ShownPixels(HWND window, WindowPixelsView* out) {
  return WindowFramePixels(window, out) || WindowPixels(window, out);
}

struct DesktopWindow {
  SDL_Window* sdl = nullptr;
  std::vector<uint8_t> shown;  // the pixels last uploaded
  int32_t width = 0, height = 0;
  RECT place{};           // the window's rectangle as the desktop window last showed it
  HWND owner = 0;         // for a popup: the top-level window it lies above
  bool uploadAll = true;  // the next turn uploads every row
};

struct PresenterState {
  bool running = false;
  std::thread::id thread;
  std::string error;
  std::map<HWND, DesktopWindow> windows;
  uint32_t buttons = 0;            // MK_LBUTTON, MK_RBUTTON, MK_MBUTTON as the messages have them
  std::vector<int32_t> keysDown;   // virtual keys pressed through the presenter
  bool swallowRelease = false;     // the press that closed a menu: its release goes nowhere
  std::vector<std::string> drops;  // files of a drop under way
  std::string desktopText;         // the desktop's clipboard text as last brought in or sent out (UTF-8)
};

PresenterState& Presenter() {
  static PresenterState state;
  return state;
}

bool OnPresenterThread() {
  const PresenterState& p = Presenter();
  return p.running && p.thread == std::this_thread::get_id();
}

HWND WindowOfId(uint32_t id) {
  for (const auto& [window, desktop] : Presenter().windows)
    if (SdlLib().SDL_GetWindowID(desktop.sdl) == id) return window;
  return 0;
}

void CloseDesktopWindow(DesktopWindow& desktop) {
  if (desktop.sdl) SdlLib().SDL_DestroyWindow(desktop.sdl);
  desktop.sdl = nullptr;
}

// Desktop windows for the shown top-level windows, and none for the others.
// Each shows the whole window without a desktop frame of its own, since the
// window's pixels hold its caption, frame and menu bar.
void MatchWindows() {
  PresenterState& p = Presenter();
  const std::vector<HWND> shown = ShownTopLevelWindows();
  std::vector<HWND> refocus;
  for (auto it = p.windows.begin(); it != p.windows.end();) {
    if (std::find(shown.begin(), shown.end(), it->first) == shown.end()) {
      // The desktop may have given a closing popup the keyboard: it goes
      // back to the window the popup lay above.
      if (it->second.owner) refocus.push_back(it->second.owner);
      CloseDesktopWindow(it->second);
      it = p.windows.erase(it);
    } else {
      ++it;
    }
  }
  for (HWND owner : refocus) {
    auto found = p.windows.find(owner);
    if (found != p.windows.end()) SdlLib().SDL_SetWindowInputFocus(found->second.sdl);
  }
  for (HWND window : shown) {
    if (p.windows.count(window)) continue;
    WindowPixelsView pixels{};
    if (!ShownPixels(window, &pixels) || !pixels.bits) continue;
    char title[256];
    if (!GetWindowTextA(window, title, sizeof(title))) std::strcpy(title, "Kemra");
    // A window the program placed, a popup and an owned window keep their
    // place; others are centred.
    RECT place{};
    GetWindowRect(window, &place);
    int32_t x = SDL_WINDOWPOS_CENTERED, y = SDL_WINDOWPOS_CENTERED;
    const bool popup = IsPopupWindow(window);
    if (popup || GetWindow(window, GW_OWNER) || WindowPosCalls(window, nullptr) > 0) {
      x = place.left;
      y = place.top;
    }
    // A popup (a menu's among them) stays above the window that owns it and
    // takes no keyboard focus of its own.
    uint32_t flags = SDL_WINDOW_SHOWN | SDL_WINDOW_BORDERLESS;
    if (popup) flags |= SDL_WINDOW_SKIP_TASKBAR | SDL_WINDOW_ALWAYS_ON_TOP;
    if (IsMenuPopupWindow(window)) flags |= SDL_WINDOW_POPUP_MENU;
    SDL_Window* sdl = SdlLib().SDL_CreateWindow(title, x, y, pixels.width, pixels.height, flags);
    if (!sdl) continue;
    DesktopWindow desktop;
    desktop.sdl = sdl;
    desktop.width = pixels.width;
    desktop.height = pixels.height;
    desktop.shown.assign(static_cast<size_t>(pixels.height) * static_cast<size_t>(pixels.rowBytes), 0);
    desktop.place = place;
    if (popup) desktop.owner = GetAncestor(GetWindow(window, GW_OWNER), GA_ROOT);
    if (x == SDL_WINDOWPOS_CENTERED) {
      // The window goes where the desktop put it.
      int sx = 0, sy = 0;
      SdlLib().SDL_GetWindowPosition(sdl, &sx, &sy);
      desktop.place = RECT{sx, sy, sx + (place.right - place.left), sy + (place.bottom - place.top)};
      SetWindowPos(window, 0, sx, sy, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    p.windows.emplace(window, std::move(desktop));
  }
}

// Follows the program's moves and resizes of a shown window.
void FollowPlace(HWND window, DesktopWindow& desktop, const WindowPixelsView& pixels) {
  RECT place{};
  if (!GetWindowRect(window, &place)) return;
  if (place.left != desktop.place.left || place.top != desktop.place.top)
    SdlLib().SDL_SetWindowPosition(desktop.sdl, place.left, place.top);
  if (pixels.width != desktop.width || pixels.height != desktop.height) {
    SdlLib().SDL_SetWindowSize(desktop.sdl, pixels.width, pixels.height);
    desktop.width = pixels.width;
    desktop.height = pixels.height;
    desktop.shown.assign(static_cast<size_t>(pixels.height) * static_cast<size_t>(pixels.rowBytes), 0);
    desktop.uploadAll = true;
  }
  desktop.place = place;
}

// Follows the program's changes of a shown window's title: the desktop
// names the window by it (its list of windows, another program's search).
void FollowTitle(HWND window, DesktopWindow& desktop) {
  char title[256];
  if (!GetWindowTextA(window, title, sizeof(title))) std::strcpy(title, "Kemra");
  if (std::strcmp(SdlLib().SDL_GetWindowTitle(desktop.sdl), title) != 0)
    SdlLib().SDL_SetWindowTitle(desktop.sdl, title);
}

// Copies the rows that changed since the last upload (all of them after an
// exposure) to the window's surface and shows them.
void Upload(HWND window, DesktopWindow& desktop) {
  WindowPixelsView pixels{};
  if (!ShownPixels(window, &pixels) || !pixels.bits) return;
  FollowPlace(window, desktop, pixels);
  FollowTitle(window, desktop);
  const size_t rowBytes = static_cast<size_t>(pixels.rowBytes);
  if (desktop.shown.size() != static_cast<size_t>(pixels.height) * rowBytes) return;
  int32_t first = pixels.height, last = -1;
  for (int32_t row = 0; row < pixels.height; ++row) {
    const uint8_t* now = pixels.bits + static_cast<size_t>(row) * rowBytes;
    uint8_t* shown = desktop.shown.data() + static_cast<size_t>(row) * rowBytes;
    if (!desktop.uploadAll && std::memcmp(now, shown, rowBytes) == 0) continue;
    std::memcpy(shown, now, rowBytes);
    first = std::min(first, row);
    last = row;
  }
  desktop.uploadAll = false;
  if (last < 0) return;
  SDL_Surface* surface = SdlLib().SDL_GetWindowSurface(desktop.sdl);
  if (!surface) return;
  const int32_t width = std::min(pixels.width, surface->w);
  const int32_t rows = std::min(last + 1, surface->h) - first;
  if (width <= 0 || rows <= 0) return;
  if (SDL_MUSTLOCK(surface) && SdlLib().SDL_LockSurface(surface) != 0) return;
  // The window's pixels are 0x00RRGGBB words: SDL's RGB888.
  SdlLib().SDL_ConvertPixels(
      width, rows, SDL_PIXELFORMAT_RGB888, desktop.shown.data() + static_cast<size_t>(first) * rowBytes,
      pixels.rowBytes, surface->format->format,
      static_cast<uint8_t*>(surface->pixels) + static_cast<size_t>(first) * surface->pitch, surface->pitch);
  if (SDL_MUSTLOCK(surface)) SdlLib().SDL_UnlockSurface(surface);
  const SDL_Rect changed{0, first, width, rows};
  SdlLib().SDL_UpdateWindowSurfaceRects(desktop.sdl, &changed, 1);
}

// The screen point of a point in a desktop window.
POINT ScreenPoint(HWND window, int32_t x, int32_t y) {
  auto it = Presenter().windows.find(window);
  int sx = 0, sy = 0;
  if (it != Presenter().windows.end()) SdlLib().SDL_GetWindowPosition(it->second.sdl, &sx, &sy);
  return POINT{sx + x, sy + y};
}

// The key flags of a mouse message: the buttons held and Shift and Control.
WPARAM MouseKeys() {
  const SDL_Keymod mod = SdlLib().SDL_GetModState();
  uint32_t keys = Presenter().buttons;
  if (mod & KMOD_SHIFT) keys |= MK_SHIFT;
  if (mod & KMOD_CTRL) keys |= MK_CONTROL;
  return keys;
}

// Mouse input goes in at its screen point (InjectMouse): the window system
// moves the cursor there, finds the window under it (or the capture window)
// and asks it where the point lies.

// The global mouse point as the desktop has it.
POINT GlobalMouse() {
  int x = 0, y = 0;
  SdlLib().SDL_GetGlobalMouseState(&x, &y);
  return POINT{x, y};
}

// A press on a window's caption or sizing frame starts a move of the
// window (the window system's, which DefWindowProcA would start as well
// once the press is dispatched), from the desktop's own mouse point: the
// window's desktop place follows it a turn late, so points relative to the
// window would lag behind.
void StartFrameDrag(HWND window, const POINT& screen) {
  if (IsPopupWindow(window)) return;
  const auto hit =
      static_cast<int32_t>(SendMessageA(window, WM_NCHITTEST, 0, MAKELPARAM(screen.x, screen.y)));
  BeginFrameMove(window, hit, GlobalMouse());
}

void PostButton(HWND window, const SDL_MouseButtonEvent& e) {
  // A left-handed mouse (swapped buttons) sends its physical left button as
  // the right one, as the desktop of the engine's original system does.
  const bool swapped = GetSystemMetrics(SM_SWAPBUTTON) != 0;
  uint32_t down, up, flag;
  if (e.button == SDL_BUTTON_LEFT || e.button == SDL_BUTTON_RIGHT) {
    const bool left = (e.button == SDL_BUTTON_LEFT) != swapped;
    down = left ? WM_LBUTTONDOWN : WM_RBUTTONDOWN;
    up = left ? WM_LBUTTONUP : WM_RBUTTONUP;
    flag = left ? MK_LBUTTON : MK_RBUTTON;
  } else if (e.button == SDL_BUTTON_MIDDLE) {
    down = WM_MBUTTONDOWN;
    up = WM_MBUTTONUP;
    flag = MK_MBUTTON;
  } else {
    return;
  }
  const bool pressed = e.state == SDL_PRESSED;
  PresenterState& p = Presenter();
  p.buttons = pressed ? (p.buttons | flag) : (p.buttons & ~flag);
  const POINT screen = ScreenPoint(window, e.x, e.y);
  // A moving window follows the mouse to where it is let go.
  if (!pressed && FrameMoveWindow()) {
    const POINT now = GlobalMouse();
    InjectMouse(WM_MOUSEMOVE, now.x, now.y, static_cast<uint32_t>(MouseKeys()));
  }
  InjectMouse(pressed ? down : up, screen.x, screen.y, static_cast<uint32_t>(MouseKeys()));
  if (pressed && down == WM_LBUTTONDOWN) StartFrameDrag(window, screen);
}

void PostMove(HWND window, const SDL_MouseMotionEvent& e) {
  const POINT screen = FrameMoveWindow() ? GlobalMouse() : ScreenPoint(window, e.x, e.y);
  InjectMouse(WM_MOUSEMOVE, screen.x, screen.y, static_cast<uint32_t>(MouseKeys()));
}

// The wheel goes to the window that takes the keys, the point on the screen.
void PostWheel(HWND window, const SDL_MouseWheelEvent& e) {
  float turn = e.preciseY;
  if (e.direction == SDL_MOUSEWHEEL_FLIPPED) turn = -turn;
  const auto delta = static_cast<int32_t>(turn * static_cast<float>(WHEEL_DELTA));
  const POINT screen = ScreenPoint(window, e.mouseX, e.mouseY);
  InjectWheel(delta, screen.x, screen.y, static_cast<uint32_t>(MouseKeys()));
}

void PostChar(HWND window, uint32_t character, bool alt) {
  PostMessageA(window, alt ? WM_SYSCHAR : WM_CHAR, character, 1);
}

void PostKey(const SDL_KeyboardEvent& e) {
  const int32_t vk = VirtualKeyOf(e.keysym.sym);
  if (!vk) return;
  const bool down = e.state == SDL_PRESSED;
  PresenterState& p = Presenter();
  if (down && std::find(p.keysDown.begin(), p.keysDown.end(), vk) == p.keysDown.end())
    p.keysDown.push_back(vk);
  if (!down) std::erase(p.keysDown, vk);
  // The keys go to the window that takes them (the focus window of the
  // active one, an open menu's popup); Alt held on the desktop since before
  // our window had the keyboard counts too. The text comes as a message of
  // its own. Control with a letter is typed by the message loop's
  // TranslateMessage instead, so a key an accelerator takes types nothing
  // (Ctrl+V pastes once).
  const bool alt = (e.keysym.mod & KMOD_ALT) != 0 && (e.keysym.mod & KMOD_CTRL) == 0;
  const bool letter = vk >= 'A' && vk <= 'Z';
  const bool controlLetter = (e.keysym.mod & KMOD_CTRL) && !alt && letter;
  const HWND window = InjectKey(vk, down, alt, !controlLetter);
  if (!down || !window) return;
  // Characters the desktop's text input does not deliver: the control keys,
  // and Alt with a letter or digit (WM_SYSCHAR: the way to a menu by its
  // underlined letter).
  if (vk == VK_BACK || vk == VK_TAB || vk == VK_RETURN || vk == VK_ESCAPE)
    PostChar(window, static_cast<uint32_t>(vk), alt);
  else if ((e.keysym.mod & KMOD_ALT) && !(e.keysym.mod & KMOD_CTRL) && (letter || (vk >= '0' && vk <= '9')))
    PostChar(window, static_cast<uint32_t>(letter && !(e.keysym.mod & KMOD_SHIFT) ? vk - 'A' + 'a' : vk),
             true);
}

// The keys held through the presenter go up when its windows lose the
// keyboard, without messages, so no key stays down in the virtual keyboard.
void ReleaseKeys() {
  PresenterState& p = Presenter();
  for (int32_t vk : p.keysDown) InputSetKey(vk, false);
  p.keysDown.clear();
}

// Follows a move the desktop made: the window goes where the desktop
// window now lies.
void MovedOnDesktop(HWND window) {
  auto it = Presenter().windows.find(window);
  if (it == Presenter().windows.end()) return;
  int x = 0, y = 0;
  SdlLib().SDL_GetWindowPosition(it->second.sdl, &x, &y);
  RECT place{};
  GetWindowRect(window, &place);
  if (x == place.left && y == place.top) return;
  SetWindowPos(window, 0, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  GetWindowRect(window, &it->second.place);
}

// Follows a resize the desktop made.
void SizedOnDesktop(HWND window, int32_t width, int32_t height) {
  RECT place{};
  GetWindowRect(window, &place);
  if (width == place.right - place.left && height == place.bottom - place.top) return;
  SetWindowPos(window, 0, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Files dropped from the desktop go to the window under the mouse.
void DropOnDesktop() {
  PresenterState& p = Presenter();
  std::vector<std::string> files;
  files.swap(p.drops);
#if __has_include("platform/win/FileDrops.h")
  if (!files.empty()) DropFiles(files, GlobalMouse());
#endif
}

// The clipboard's text and the desktop's, kept alike while the presenter
// runs: desktop text that differs from what was last seen comes in as
// another program's copy; a change made here goes out as the text then
// held (none: the desktop's clipboard is emptied of text). Other formats
// stay in the process.
void FetchDesktopClipboard() {
  if (!OnPresenterThread()) return;
  char* utf8 = SdlLib().SDL_GetClipboardText();
  const std::string text = utf8 ? utf8 : "";
  SdlLib().SDL_free(utf8);
  // No text (or no answer) brings nothing in.
  if (text.empty() || text == Presenter().desktopText) return;
  const std::string bytes = ClipboardTextOfDesktopText(text);
  // The clipboard may be open here just now: the text comes in at a later use.
  if (ClipboardPutFromOtherProgram(CF_TEXT, bytes.c_str(), bytes.size() + 1)) Presenter().desktopText = text;
}

void PublishDesktopClipboard(const std::string* text) {
  if (!OnPresenterThread()) return;
  const std::string utf8 = text ? DesktopTextOfClipboardText(*text) : std::string();
  if (SdlLib().SDL_SetClipboardText(utf8.c_str()) == 0) Presenter().desktopText = utf8;
}

void Deliver(const SDL_Event& e) {
  switch (e.type) {
    case SDL_MOUSEMOTION:
      if (HWND window = WindowOfId(e.motion.windowID)) PostMove(window, e.motion);
      break;
    case SDL_DROPBEGIN:
      Presenter().drops.clear();
      break;
    case SDL_DROPFILE:
      if (e.drop.file) {
        Presenter().drops.push_back(e.drop.file);
        SdlLib().SDL_free(e.drop.file);
      }
      break;
    case SDL_DROPCOMPLETE:
      DropOnDesktop();
      break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      if (HWND window = WindowOfId(e.button.windowID)) {
        // A press outside an open menu only closes the menu.
        if (e.type == SDL_MOUSEBUTTONDOWN && !IsMenuPopupWindow(window) && MenuOpenFor(nullptr)) {
          CancelMenu();
          Presenter().swallowRelease = true;
          break;
        }
        if (e.type == SDL_MOUSEBUTTONUP && Presenter().swallowRelease) {
          Presenter().swallowRelease = false;
          break;
        }
        PostButton(window, e.button);
      }
      break;
    case SDL_MOUSEWHEEL:
      if (HWND window = WindowOfId(e.wheel.windowID)) PostWheel(window, e.wheel);
      break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      if (WindowOfId(e.key.windowID)) PostKey(e.key);
      break;
    case SDL_TEXTINPUT:
      // Typed text: one WM_CHAR per character of the ANSI range (the window
      // procedures here take single-byte text); others are dropped.
      if (WindowOfId(e.text.windowID)) InjectText(e.text.text);
      break;
    case SDL_QUIT:  // an interrupt or termination signal: every window is closed
      for (const auto& [window, desktop] : Presenter().windows) PostMessageA(window, WM_CLOSE, 0, 0);
      break;
    case SDL_WINDOWEVENT:
      if (HWND window = WindowOfId(e.window.windowID)) {
        DesktopWindow& desktop = Presenter().windows[window];
        if (e.window.event == SDL_WINDOWEVENT_CLOSE) PostMessageA(window, WM_CLOSE, 0, 0);
        // What was drawn before the desktop showed the window is lost.
        if (e.window.event == SDL_WINDOWEVENT_SHOWN || e.window.event == SDL_WINDOWEVENT_EXPOSED ||
            e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED)
          desktop.uploadAll = true;
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_LOST) ReleaseKeys();
        // The user moved the window on the desktop: the window system hears of it.
        if (e.window.event == SDL_WINDOWEVENT_MOVED && !IsPopupWindow(window)) MovedOnDesktop(window);
        if (e.window.event == SDL_WINDOWEVENT_RESIZED && !IsPopupWindow(window))
          SizedOnDesktop(window, e.window.data1, e.window.data2);
        if (e.window.event == SDL_WINDOWEVENT_FOCUS_GAINED && !IsPopupWindow(window))
          SetForegroundWindow(window);
      }
      break;
    default:
      break;
  }
}

}  // namespace

bool StartPresenter() {
  PresenterState& p = Presenter();
  if (p.running) return true;
  if (!SdlStart(SdlPart::kVideo)) {
    p.error = SdlStartError();
    return false;
  }
  // Without a display SDL falls back to drivers that show nothing; only a
  // program that names one itself (SDL_VIDEODRIVER) gets it.
  const std::string driver = SdlLib().SDL_GetCurrentVideoDriver() ? SdlLib().SDL_GetCurrentVideoDriver() : "";
  if ((driver == "offscreen" || driver == "dummy") && !SdlLib().SDL_getenv("SDL_VIDEODRIVER")) {
    SdlStop(SdlPart::kVideo);
    p.error = "no display to show the windows on";
    return false;
  }
  p.running = true;
  p.thread = std::this_thread::get_id();
  p.error.clear();
  p.buttons = 0;
  p.desktopText.clear();
  SetClipboardDesktopLink({FetchDesktopClipboard, PublishDesktopClipboard});
  return true;
}

void StopPresenter() {
  if (!OnPresenterThread()) return;
  PresenterState& p = Presenter();
  for (auto& [window, desktop] : p.windows) CloseDesktopWindow(desktop);
  p.windows.clear();
  ReleaseKeys();
  SetClipboardDesktopLink({nullptr, nullptr});
  p.running = false;
  SdlStop(SdlPart::kVideo);
}

bool PresenterRunning() { return Presenter().running; }

std::string PresenterError() { return Presenter().error; }

void PresenterTurn() {
  if (!OnPresenterThread()) return;
  MatchWindows();
  for (auto& [window, desktop] : Presenter().windows) Upload(window, desktop);
  SDL_Event e;
  while (SdlLib().SDL_PollEvent(&e)) Deliver(e);
}

void PresenterWait(uint32_t milliseconds) {
  if (!OnPresenterThread()) return;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    MSG m;
    if (PeekMessageA(&m, 0, 0, 0, PM_NOREMOVE)) return;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Short slices: a posted message does not wake SDL's wait. SDL's own
    // wait is not used: an event that comes in while it waits makes it send
    // a wake-up event to a desktop window over its second connection to the
    // display, which the display may take only after that window was closed
    // over the first one (a menu's popup closing at the key that came in);
    // the program then died of an X error (BadWindow) as SDL quit.
    SdlLib().SDL_PumpEvents();
    if (SdlLib().SDL_HasEvents(SDL_FIRSTEVENT, SDL_LASTEVENT)) return;
    SdlLib().SDL_Delay(static_cast<uint32_t>(std::min<int64_t>(left.count(), 2)));
  }
}

bool PresenterWindowPlace(HWND window, int32_t* x, int32_t* y) {
  if (!OnPresenterThread()) return false;
  auto it = Presenter().windows.find(window);
  if (it == Presenter().windows.end()) return false;
  int wx = 0, wy = 0;
  SdlLib().SDL_GetWindowPosition(it->second.sdl, &wx, &wy);
  if (x) *x = wx;
  if (y) *y = wy;
  return true;
}

}  // namespace platform
