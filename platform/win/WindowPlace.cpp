// Window places, the foreground window and the screen size (WindowPlace.h).
// One lock guards the table; it never calls a window procedure.
#include "platform/win/WindowPlace.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/win/Desktop.h"
#include "platform/win/Handles.h"

namespace platform {
namespace {

struct Place {
  bool placed = false;
  RECT frame{};
  uint32_t style = 0;
  int32_t calls = 0;
  uint32_t lastFlags = 0;
};

struct PlaceState {
  std::mutex lock;
  std::unordered_map<HWND, Place> places;
  HWND foreground = 0;
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
  bool hasWorkArea = false;  // else the whole screen
  RECT workArea{};
};

PlaceState& Places() {
  static PlaceState s;
  return s;
}

constexpr int32_t kBorder = 1;
constexpr int32_t kDialogFrame = 3;
constexpr int32_t kThickFrame = 4;
constexpr int32_t kCaption = 18;
constexpr int32_t kMenuBar = 20;

// The frame's left, top, right and bottom widths of a style.
RECT FrameOf(uint32_t style, bool menu) {
  RECT f{};
  int32_t side = 0;
  if ((style & WS_CAPTION) == WS_CAPTION) {
    side = kBorder + kDialogFrame;
    f.top = kCaption;
  } else if (style & WS_DLGFRAME) {
    side = kDialogFrame;
  } else if (style & WS_BORDER) {
    side = kBorder;
  }
  if (style & WS_THICKFRAME) side += kThickFrame;
  f.left = side;
  f.right = side;
  f.top += side + (menu ? kMenuBar : 0);
  f.bottom = side;
  return f;
}

// The frame rectangle in the parent's coordinates. Call with the lock held.
RECT FrameRect(PlaceState& s, HWND window) {
  auto it = s.places.find(window);
  if (it != s.places.end() && it->second.placed) return it->second.frame;
  RECT client{};
  GetClientRect(window, &client);
  return client;
}

// The client origin in screen coordinates. Call with the lock held.
POINT ClientOrigin(PlaceState& s, HWND window) {
  POINT at{0, 0};
  for (HWND w = window; w; w = GetParent(w)) {
    const RECT frame = FrameRect(s, w);
    auto it = s.places.find(w);
    const RECT widths = FrameOf(it != s.places.end() ? it->second.style : 0, false);
    at.x += frame.left + widths.left;
    at.y += frame.top + widths.top;
  }
  return at;
}

}  // namespace

void SetWindowFrameStyle(HWND window, uint32_t style) {
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  s.places[window].style = style;
}

uint32_t WindowFrameStyle(HWND window) {
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.places.find(window);
  return it == s.places.end() ? 0 : it->second.style;
}

void SetScreenSize(int32_t width, int32_t height) {
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  s.screenWidth = width;
  s.screenHeight = height;
}

void GetScreenSize(int32_t* width, int32_t* height) {
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  if (width) *width = s.screenWidth;
  if (height) *height = s.screenHeight;
}

void SetWorkArea(const RECT* area) {
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  s.hasWorkArea = area != nullptr;
  if (area) s.workArea = *area;
}

int32_t WindowPosCalls(HWND window, uint32_t* lastFlags) {
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  auto it = s.places.find(window);
  if (lastFlags) *lastFlags = it == s.places.end() ? 0 : it->second.lastFlags;
  return it == s.places.end() ? 0 : it->second.calls;
}

}  // namespace platform

using platform::Places;
using platform::PlaceState;

int32_t SetWindowPos(HWND window, HWND, int32_t x, int32_t y, int32_t width, int32_t height, uint32_t flags) {
  if (!IsWindow(window)) return 0;
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  RECT frame = platform::FrameRect(s, window);
  if (!(flags & SWP_NOMOVE)) {
    const int32_t w = frame.right - frame.left;
    const int32_t h = frame.bottom - frame.top;
    frame = RECT{x, y, x + w, y + h};
  }
  if (!(flags & SWP_NOSIZE)) {
    frame.right = frame.left + width;
    frame.bottom = frame.top + height;
  }
  platform::Place& place = s.places[window];
  place.placed = true;
  place.frame = frame;
  ++place.calls;
  place.lastFlags = flags;
  return 1;
}

int32_t GetWindowRect(HWND window, RECT* out) {
  if (!out || !IsWindow(window)) return 0;
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  RECT frame = platform::FrameRect(s, window);
  POINT origin{0, 0};
  if (HWND parent = GetParent(window)) origin = platform::ClientOrigin(s, parent);
  *out = RECT{frame.left + origin.x, frame.top + origin.y, frame.right + origin.x, frame.bottom + origin.y};
  return 1;
}

int32_t AdjustWindowRect(RECT* rect, uint32_t style, int32_t menu) {
  if (!rect) return 0;
  const RECT f = platform::FrameOf(style, menu != 0);
  rect->left -= f.left;
  rect->top -= f.top;
  rect->right += f.right;
  rect->bottom += f.bottom;
  return 1;
}

int32_t ClientToScreen(HWND window, POINT* point) {
  if (!point || !IsWindow(window)) return 0;
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  const POINT origin = platform::ClientOrigin(s, window);
  point->x += origin.x;
  point->y += origin.y;
  return 1;
}

int32_t ScreenToClient(HWND window, POINT* point) {
  if (!point || !IsWindow(window)) return 0;
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  const POINT origin = platform::ClientOrigin(s, window);
  point->x -= origin.x;
  point->y -= origin.y;
  return 1;
}

int32_t GetWindowLongA(HWND window, int32_t index) {
  if (index != GWL_STYLE || !IsWindow(window)) return 0;
  return static_cast<int32_t>(platform::WindowFrameStyle(window));
}

HWND GetForegroundWindow() {
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  if (s.foreground && !IsWindow(s.foreground)) s.foreground = 0;
  return s.foreground;
}

int32_t SetForegroundWindow(HWND window) {
  if (!IsWindow(window)) return platform::RemoteSetForegroundWindow(window);
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  s.foreground = window;
  return 1;
}

int32_t SystemParametersInfoA(uint32_t action, uint32_t, void* out, uint32_t) {
  if (action != SPI_GETWORKAREA || !out) return 0;
  platform::PlaceState& s = platform::Places();
  std::lock_guard<std::mutex> g(s.lock);
  *static_cast<RECT*>(out) = s.hasWorkArea ? s.workArea : RECT{0, 0, s.screenWidth, s.screenHeight};
  return 1;
}

// Regions: a rectangle behind a handle; the windows' regions by window.
namespace platform {
namespace {

struct RegionObject : KernelObject {
  RECT box;
};

std::mutex gRegionsLock;
std::map<HWND, RECT>& WindowRegions() {
  static std::map<HWND, RECT> regions;
  return regions;
}

}  // namespace

bool IsRegionHandle(HANDLE h) { return FindHandleOf<RegionObject>(h) != nullptr; }

}  // namespace platform

HRGN CreateRectRgn(int32_t left, int32_t top, int32_t right, int32_t bottom) {
  auto region = std::make_shared<platform::RegionObject>();
  region->box =
      RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return platform::AddHandle(region);
}

int32_t SetWindowRgn(HWND window, HRGN region, int32_t) {
  if (!IsWindow(window)) return 0;
  std::lock_guard<std::mutex> hold(platform::gRegionsLock);
  if (!region) {
    platform::WindowRegions().erase(window);
    return 1;
  }
  auto object = platform::FindHandleOf<platform::RegionObject>(region);
  if (!object) return 0;
  platform::WindowRegions()[window] = object->box;
  CloseHandle(region);  // the window keeps the rectangle
  return 1;
}

int32_t GetWindowRgnBox(HWND window, RECT* out) {
  std::lock_guard<std::mutex> hold(platform::gRegionsLock);
  auto it = platform::WindowRegions().find(window);
  if (it == platform::WindowRegions().end() || !IsWindow(window)) return RGN_ERROR;
  if (out) *out = it->second;
  return it->second.left >= it->second.right || it->second.top >= it->second.bottom ? NULLREGION
                                                                                    : SIMPLEREGION;
}
