// Window objects with platform window records for the record tests: a
// document (kind 2) with attached views inside it, the recording windows'
// UpdateScrollBars and Deactivate reported to the test, and the frame's
// active window chosen by the test.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/User.h"
#include "tests/revuriz/RecordingWindow.h"
#include "tests/revuriz/RevurizFixture.h"

// A window's client pixels, top row first, each 32-bit word and'ed with the
// mask (0xFFFFFF keeps the colour alone).
inline std::vector<UINT32> WindowImage(HWND w, INT32* width = nullptr, INT32* height = nullptr,
                                       UINT32 mask = 0xFFFFFFFFu) {
  platform::WindowPixelsView pixels{};
  EXPECT_TRUE(platform::WindowPixels(w, &pixels));
  std::vector<UINT32> image;
  for (INT32 y = 0; y < pixels.height; ++y)
    for (INT32 x = 0; x < pixels.width; ++x) {
      UINT32 px = 0;
      std::memcpy(&px, pixels.bits + y * pixels.rowBytes + x * 4, 4);
      image.push_back(px & mask);
    }
  if (width) *width = pixels.width;
  if (height) *height = pixels.height;
  return image;
}

// Writes a window image (0xRRGGBB words, top row first) as a binary P6
// picture for the tests' python checks; false when the file cannot be made.
inline bool WriteWindowPpm(const std::string& path, INT32 width, INT32 height,
                           const std::vector<UINT32>& image) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::fprintf(f, "P6\n%d %d\n255\n", width, height);
  for (UINT32 px : image) {
    const unsigned char rgb[3] = {static_cast<unsigned char>(px >> 16), static_cast<unsigned char>(px >> 8),
                                  static_cast<unsigned char>(px)};
    std::fwrite(rgb, 1, 3, f);
  }
  std::fclose(f);
  return true;
}

class PlatformWindowFixture : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    current = this;
    savedCalls = osWinSvcWindowCalls();
    osWindowCalls calls = savedCalls;
    calls.activeWindow = [](frWindow* frame) { return current->active ? current->active : frame; };
    osWinSvcSetWindowCalls(&calls);
    RecordingWindow::onUpdateScrollBars = [](frWindow* w) { current->scrollBarUpdates.push_back(w); };
    RecordingWindow::onDeactivate = [](frWindow* w) { current->deactivated.push_back(w); };
  }
  void TearDown() override {
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
      if (*it) (*it)->Destroy(1);
    windows.clear();
    RecordingWindow::onUpdateScrollBars = nullptr;
    RecordingWindow::onDeactivate = nullptr;
    osWinSvcSetWindowCalls(&savedCalls);
    current = nullptr;
    RevurizFixture::TearDown();
  }

  // A window object under the parent (none: a top-level window object)
  // with a record of the kind made by the service.
  RecordingWindow* Make(frWindow* parent, INT32 kind, const INT32* rect, UINT32 flags = 0,
                        const CHAR* title = "Test") {
    const frRect bounds =
        kind == osKindAttached ? frRectFromInts(rect) : frRect{0, 0, rect[2] - rect[0], rect[3] - rect[1]};
    auto* w = new RecordingWindow(parent, bounds, MakeTag("Test"));
    osPlatformWindow* parentRecord = parent ? parent->platformWindow.get() : nullptr;
    svc->Ops()->CreatePlatformWindow(svc, w, parentRecord, rect, kind, flags, title);
    if (!parent) windows.push_back(w);
    return w;
  }
  // Destroys a top-level window object made by Make (its children go with it).
  void Destroy(frWindow* w) {
    for (auto& kept : windows)
      if (kept == w) kept = nullptr;
    w->Destroy(1);
  }
  static osPlatformWindow* Rec(frWindow* w) { return w->platformWindow.get(); }

  static inline PlatformWindowFixture* current = nullptr;
  osWindowCalls savedCalls{};
  std::vector<frWindow*> windows;
  frWindow* active = nullptr;
  std::vector<frWindow*> scrollBarUpdates;
  std::vector<frWindow*> deactivated;
};
