// The control tests' fixture: the authoring application on the fake clock
// with a floating panel (a kind-3 window) that holds the controls, records
// the events it is handed; the bitmaps and strings of Controls_test.krc;
// the panel's pixels.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/User.h"
#include "tests/revuriz/PixelFiles.h"
#include "tests/revuriz/RevurizFixture.h"

// Controls_test.krc.
constexpr UINT32 kNormalBitmap = 7101;   // 16 x 16: bands and a black diagonal
constexpr UINT32 kPressedBitmap = 7102;  // 16 x 16: a checkerboard
constexpr UINT32 kTipString = 7103;      // "Tip from the table"

// A top-level test window: local bounds from (0, 0), its platform window
// (kind 3) at the rectangle in the frame's client coordinates.
class TestPanel : public frWindow {
 public:
  // A panel window of the tag under the parent with a floating platform
  // window at the rectangle.
  TestPanel(frLink* parent, const INT32* rect, UINT32 tag = kTagFwin) : frWindow(parent), tag(tag) {
    bounds_ = frRect{0, 0, rect[2] - rect[0], rect[3] - rect[1]};
    osWinSvcFull* svc = osWinSvcLive();
    svc->Ops()->CreatePlatformWindow(svc, this, svc->frameRecord, rect, 3, 0, "Panel");
  }
  UINT32 GetTag() override { return tag; }
  BOOL IsKindOf(UINT32 t) override { return t == tag || frWindow::IsKindOf(t); }
  INT32 HandleEvent(frEvent* e) override {
    if (e) events.push_back(*e);
    return frWindow::HandleEvent(e);
  }
  std::vector<INT32> TypesOf(std::initializer_list<INT32> wanted) const {
    std::vector<INT32> out;
    for (const frEvent& e : events)
      for (INT32 w : wanted)
        if (e.type == w) out.push_back(e.type);
    return out;
  }
  // The values of the frNOTIFY events it was handed.
  std::vector<UINT32> Notices() const {
    std::vector<UINT32> out;
    for (const frEvent& e : events)
      if (e.type == frNOTIFY) out.push_back(e.value);
    return out;
  }
  HWND Native() { return platformWindow ? platformWindow->window : 0; }

  UINT32 tag;
  std::vector<frEvent> events;
};

class ControlsFixture : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    const INT32 rect[4] = {40, 40, 340, 240};
    panel = new TestPanel(app->GetFrameWindow(), rect);
  }
  void TearDown() override {
    if (panel) panel->Destroy(1);
    panel = nullptr;
    RevurizFixture::TearDown();
  }

  // The panel's client pixels as 0x00RRGGBB, top row first.
  std::vector<UINT32> Pixels(INT32* width = nullptr, INT32* height = nullptr) {
    std::vector<UINT32> out = WindowRgbPixels(panel->Native(), width, height);
    EXPECT_FALSE(out.empty());
    return out;
  }
  // The pixels of a rectangle of the panel, row by row.
  std::vector<UINT32> PixelsOf(const frRect& r) {
    INT32 w = 0, h = 0;
    const std::vector<UINT32> all = Pixels(&w, &h);
    std::vector<UINT32> out;
    for (INT32 y = r.top; y < r.bottom; ++y)
      for (INT32 x = r.left; x < r.right; ++x) out.push_back(all[static_cast<size_t>(y * w + x)]);
    return out;
  }

  // A mouse event at the point (the panel's coordinates).
  static frEvent Mouse(INT32 type, INT32 x, INT32 y) {
    frEvent e{};
    e.type = type;
    e.mouseX = static_cast<INT16>(x);
    e.mouseY = static_cast<INT16>(y);
    return e;
  }

  TestPanel* panel = nullptr;
};
