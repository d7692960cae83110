// The tool's application with its frame, and a document window (not kept
// in the layouts) to hold the controls and panes of the window-operation
// tests; it records the notices and commands that reach it.
#pragma once

#include <vector>

#include "core/kernel/frEvent.h"
#include "framework/frDock.h"
#include "framework/frFrameWindow.h"
#include "platform/Clock.h"
#include "tests/revuriz/RevurizFixture.h"
#include "tests/revuriz/TestWidget.h"

// Resources of tests/revuriz/frWindowOps_test.krc.
constexpr UINT32 kOpsNormalBitmap = 9402;   // 15 x 15
constexpr UINT32 kOpsPressedBitmap = 9403;  // 15 x 15
constexpr UINT32 kOpsTipString = 9404;      // "Pin the palette"

// A document window that counts the events of each type it is given.
struct RecordingDock : frDock {
  RecordingDock(frLink* parent, const frRect& bounds) : frDock(parent, bounds, 0, 0, 0) {}
  INT32 HandleEvent(frEvent* event) override {
    if (event) seen.push_back(*event);
    return frDock::HandleEvent(event);
  }
  INT32 Count(INT32 type) const {
    INT32 n = 0;
    for (const frEvent& e : seen) n += e.type == type;
    return n;
  }
  std::vector<frEvent> seen;
};

class WindowOpsFixture : public RevurizFixture {
 protected:
  void SetUp() override {
    RevurizFixture::SetUp();
    frameWindow = app->GetFrameWindow();
    ASSERT_NE(frameWindow, nullptr);
    dock = new RecordingDock(frameWindow, frRect{20, 20, 420, 320});
    ASSERT_NE(dock->platformWindow.get(), nullptr);
  }
  void TearDown() override {
    if (dock) dock->Destroy(1);
    dock = nullptr;
    RevurizFixture::TearDown();
  }
  HWND DockWindow() const { return dock->platformWindow->window; }

  frFrameWindow* frameWindow = nullptr;
  RecordingDock* dock = nullptr;
};
