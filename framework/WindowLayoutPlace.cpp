// The window layout lists' operations that reach windows and the
// application: the fall-back to the application's defaults, the placement
// rule, SaveBounds, PlaceWindow and RestoreWindow.
#include <cstring>

#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "framework/frFrameWindow.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

namespace {

constexpr INT32 kCascadeX = 10;
constexpr INT32 kCascadeY = 20;

// The window behind a view, when it is one.
frWindow* LayoutWindowOf(frView* view) {
  return view && view->IsKindOf(kTagFwin) ? static_cast<frWindow*>(view) : nullptr;
}

// The platform window's rectangle of a window; FALSE without one.
BOOL PlatformRect(frWindow* window, INT32* rect) {
  osPlatformWindow* record = window ? window->platformWindow.get() : nullptr;
  if (!record) return FALSE;
  record->vtbl->GetBounds(record, rect);
  return TRUE;
}

bool IsEmptyRect(const INT32* r) { return r[0] == r[2] || r[1] == r[3]; }

// Whether a window other than `self` directly inside the frame has the
// kind and its platform window's top-left corner at (x, y).
bool CornerTaken(frFrameWindow* frame, frView* self, UINT32 kind, INT32 x, INT32 y) {
  for (frLink* child = frame->FirstChild(); child; child = child->Next()) {
    if (child == self) continue;
    auto* view = static_cast<frView*>(child);
    frWindow* window = child->IsKindOf(kTagFwin) ? static_cast<frWindow*>(view) : nullptr;
    if (!window || window->layoutKind != kind) continue;
    INT32 r[4];
    if (PlatformRect(window, r) && r[0] == x && r[1] == y) return true;
  }
  return false;
}

}  // namespace

WindowLayout* WindowLayoutList::FindWithDefault(UINT32 kind, INT32 key) {
  if (WindowLayout* r = Find(kind, key)) return r;
  frApp* app = frApp::Current();
  if (app && app->currentLayouts == this && app->defaultLayouts && app->defaultLayouts != this)
    return app->defaultLayouts->Find(kind, key);
  return nullptr;
}

BOOL WindowLayoutList::SaveBounds(frView* view) {
  frWindow* window = LayoutWindowOf(view);
  if (!window || window->layoutKind == 0) return FALSE;
  INT32 rect[4];
  if (!PlatformRect(window, rect)) return FALSE;
  return SetBounds(window->layoutKind, window->layoutKey, rect);
}

void WindowLayoutPlacement(frApp* app, frView* window, const WindowLayout& record, INT32* rect) {
  if (record.resizeable) {
    std::memcpy(rect, record.bounds, sizeof record.bounds);
  } else {
    const INT32 width = rect[2] - rect[0];
    const INT32 height = rect[3] - rect[1];
    rect[0] = record.bounds[0];
    rect[1] = record.bounds[1];
    rect[2] = rect[0] + width;
    rect[3] = rect[1] + height;
  }
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  if (svc) svc->Ops()->KeepInFrame(svc, rect);
  frFrameWindow* frame = app ? app->GetFrameWindow() : nullptr;
  if (!frame) return;
  // Each step moves the corner on, so a frame of n such windows ends the
  // walk after at most n steps.
  for (INT32 steps = 0; steps <= 100000 && CornerTaken(frame, window, record.kind, rect[0], rect[1]);
       ++steps) {
    rect[0] += kCascadeX;
    rect[2] += kCascadeX;
    rect[1] += kCascadeY;
    rect[3] += kCascadeY;
  }
}

BOOL WindowLayoutList::PlaceWindow(frView* view, UINT32 kind, INT32 key, frRect* out) {
  WindowLayout* record = FindWithDefault(kind, key);
  if (!record || !out) return FALSE;
  INT32 rect[4];
  frRectToInts(*out, rect);
  PlatformRect(LayoutWindowOf(view), rect);
  WindowLayoutPlacement(frApp::Current(), view, *record, rect);
  *out = frRectFromInts(rect);
  return IsEmptyRect(rect) ? FALSE : TRUE;
}

BOOL WindowLayoutList::RestoreWindow(UINT32 kind, INT32 key, frView* view) {
  frWindow* window = LayoutWindowOf(view);
  if (!window) return FALSE;
  WindowLayout* record = Find(kind, key);
  if (!record) return FALSE;
  INT32 current[4] = {};
  PlatformRect(window, current);
  INT32 rect[4];
  std::memcpy(rect, current, sizeof rect);
  frApp* app = frApp::Current();
  WindowLayoutPlacement(app, view, *record, rect);
  if (!record->resizeable) {
    rect[2] = rect[0] + (current[2] - current[0]);
    rect[3] = rect[1] + (current[3] - current[1]);
  }
  if (osWinSvcFull* svc = app ? app->GetService() : nullptr) svc->Ops()->KeepInFrame(svc, rect);
  if (osPlatformWindow* record2 = window->platformWindow.get()) record2->vtbl->SetBounds(record2, rect);
  window->UpdateScrollBars();
  return TRUE;
}
