// The screen's size, the work area and window regions (WindowPlace.h); the
// places themselves belong to the window tree (WindowTree.cpp).
#include "platform/win/WindowPlace.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "platform/win/Handles.h"

namespace platform {
namespace {

struct PlaceState {
  std::mutex lock;
  int32_t screenWidth = 1024;
  int32_t screenHeight = 768;
  bool hasWorkArea = false;  // else the whole screen
  RECT workArea{};
};

PlaceState& Places() {
  static PlaceState s;
  return s;
}

}  // namespace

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

// Null clears the flag and leaves the stored rectangle, so SystemParametersInfoA builds the area
// from the screen size of the moment and follows a later SetScreenSize.
void SetWorkArea(const RECT* area) {
  PlaceState& s = Places();
  std::lock_guard<std::mutex> g(s.lock);
  s.hasWorkArea = area != nullptr;
  if (area) s.workArea = *area;
}

}  // namespace platform

using platform::Places;
using platform::PlaceState;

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

// Guards the window map and also the box inside every region object, since SetRectRgn can change a
// box while another thread reads it.
std::mutex gRegionsLock;
std::map<HWND, RECT>& WindowRegions() {
  static std::map<HWND, RECT> regions;
  return regions;
}

}  // namespace

bool IsRegionHandle(HANDLE h) { return FindHandleOf<RegionObject>(h) != nullptr; }

}  // namespace platform

// Corners may come in any order: (30, 40, 10, 20) is stored as {10, 20, 30, 40}. Equal edges are
// kept and make an empty region.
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
  // A handle that names no region fails here, before the map is touched, so the window keeps its
  // earlier region.
  auto object = platform::FindHandleOf<platform::RegionObject>(region);
  if (!object) return 0;
  platform::WindowRegions()[window] = object->box;
  CloseHandle(region);  // the window keeps the rectangle
  return 1;
}

int32_t GetWindowRgnBox(HWND window, RECT* out) {
  std::lock_guard<std::mutex> hold(platform::gRegionsLock);
  auto it = platform::WindowRegions().find(window);
  // The window is checked as well as the map, because an entry is not proof that its window still
  // exists.
  if (it == platform::WindowRegions().end() || !IsWindow(window)) return RGN_ERROR;
  if (out) *out = it->second;
  return it->second.left >= it->second.right || it->second.top >= it->second.bottom ? NULLREGION
                                                                                    : SIMPLEREGION;
}

int32_t GetRgnBox(HRGN region, RECT* out) {
  auto object = platform::FindHandleOf<platform::RegionObject>(region);
  if (!object) return RGN_ERROR;
  std::lock_guard<std::mutex> hold(platform::gRegionsLock);
  if (out) *out = object->box;
  return object->box.left >= object->box.right || object->box.top >= object->box.bottom ? NULLREGION
                                                                                        : SIMPLEREGION;
}

int32_t SetRectRgn(HRGN region, int32_t left, int32_t top, int32_t right, int32_t bottom) {
  auto object = platform::FindHandleOf<platform::RegionObject>(region);
  if (!object) return 0;
  std::lock_guard<std::mutex> hold(platform::gRegionsLock);
  object->box =
      RECT{std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom)};
  return 1;
}
