// A bare window object of a chosen class tag that records what the
// window-system service tells it (moves, closes, activations, drawing) and
// does no more with closes and activations, so the service's tests see the
// calls without their effects on the frame or the layouts.
#pragma once

#include "framework/frWindow.h"
#include "framework/osWinSvc.h"

class RecordingWindow : public frWindow {
 public:
  RecordingWindow(frLink* parent, const frRect& bounds, UINT32 tag) : frWindow(parent), tag(tag) {
    bounds_ = bounds;
  }

  UINT32 GetTag() override { return tag; }
  BOOL IsKindOf(UINT32 t) override { return t == tag || frWindow::IsKindOf(t); }
  void Move(const frRect& r) override {
    ++moves;
    frRectToInts(r, movedTo);
    frWindow::Move(r);
  }
  void Draw() override { ++draws; }
  void Close() override {
    ++closes;
    if (closeHook) closeHook(this);
  }
  void Activate() override { ++activations; }
  // Reported to the test's hooks when set; the bare window has no bars.
  void UpdateScrollBars() override {
    if (onUpdateScrollBars) onUpdateScrollBars(this);
    frWindow::UpdateScrollBars();
  }
  void Deactivate() override {
    if (onDeactivate) onDeactivate(this);
    frWindow::Deactivate();
  }
  static inline void (*onUpdateScrollBars)(frWindow* self) = nullptr;
  static inline void (*onDeactivate)(frWindow* self) = nullptr;

  UINT32 tag;
  INT32 moves = 0;
  INT32 movedTo[4] = {};
  INT32 closes = 0;
  INT32 activations = 0;
  INT32 draws = 0;
  // A test's own step after a close is counted (for example one that raises).
  void (*closeHook)(frWindow* self) = nullptr;
  // The floating palette's pin, when the test installs PinCalls.
  INT32 pins = 0;
  BOOL pinned = FALSE;
};

// Window calls whose pin operation flips a RecordingWindow's pinned flag.
inline void InstallRecordingPinCalls() {
  osWindowCalls calls = osWinSvcWindowCalls();
  calls.pin = [](frWindow* w) {
    auto* r = static_cast<RecordingWindow*>(w);
    ++r->pins;
    r->pinned = !r->pinned;
  };
  calls.isPinned = [](frWindow* w) { return static_cast<RecordingWindow*>(w)->pinned; };
  osWinSvcSetWindowCalls(&calls);
}

// A top-level recording window without a record yet, and its end (the
// window's record and native window go with it).
inline RecordingWindow* NewRecordingWindow(UINT32 tag) {
  return new RecordingWindow(nullptr, frRect{0, 0, 0, 0}, tag);
}
inline void DestroyRecordingWindow(frWindow* w) {
  if (w) w->Destroy(1);
}
