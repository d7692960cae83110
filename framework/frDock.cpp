// Docked windows: creation placed by the layout lists, bounds on the
// platform window, activation as the current panel, the content window.
#include "framework/frDock.h"

#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "framework/frFrameWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

namespace {

// Creation flags the placement reads.
constexpr UINT32 kDockNotInLayouts = 0x40;
constexpr UINT32 kDockSizeFlags = 0x6;  // resizable (2) or 4
constexpr UINT32 kDockHiddenBoth = 0x20 | 0x80;

}  // namespace

frDock::frDock(frLink* parent) : frWindow(parent) {}

frDock::frDock(frLink* parent, const frRect& bounds, UINT32 flags, UINT32 layoutKind, INT32 layoutKey)
    : frDock(parent, bounds, flags, layoutKind, layoutKey, osKindDocument) {}

frDock::frDock(frLink* parent, const frRect& bounds, UINT32 flags, UINT32 layoutKind, INT32 layoutKey,
               INT32 platformKind)
    : frWindow(parent) {
  Create(bounds, flags, layoutKind, layoutKey, platformKind);
}

void frDock::Create(const frRect& bounds, UINT32 flags, UINT32 kind, INT32 key, INT32 platformKind) {
  if (!kind) flags |= kDockNotInLayouts;
  if (flags & kDockNotInLayouts) {
    kind = 0;
    key = 0;
  }
  creationFlags = flags;
  frApp* app = frApp::Current();
  WindowLayoutList* layouts = app ? app->currentLayouts : nullptr;
  frRect placement = bounds;
  BOOL placed = FALSE;
  if (kind) {
    frRect saved = bounds;
    if (layouts && layouts->PlaceWindow(this, kind, key, &saved)) {
      placement = saved;
      placed = TRUE;
    }
    layoutKind = kind;
    layoutKey = key;
  }
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  if (svc) {
    osPlatformWindow* parentRecord = parentWindow ? parentWindow->platformWindow.get() : nullptr;
    INT32 rect[4];
    frRectToInts(placement, rect);
    svc->Ops()->CreatePlatformWindow(svc, this, parentRecord, rect, platformKind, flags, "");
  }
  if (kind && !placed && layouts) {
    INT32 given[4];
    frRectToInts(bounds, given);
    layouts->Set(kind, key, given, (flags & kDockSizeFlags) != 0,
                 (flags & kDockHiddenBoth) != kDockHiddenBoth);
  }
  SetBounds(placement);
  contentTag = 0;
}

frDock::~frDock() {
  // frDock's own Deactivate (a subclass's is gone by now): a dying current
  // panel leaves the application without one.
  frDock::Deactivate();
}

UINT32 frDock::GetTag() { return kTagFdok; }

BOOL frDock::IsKindOf(UINT32 tag) { return tag == kTagFdok || frWindow::IsKindOf(tag); }

void frDock::SetBounds(const frRect& r) {
  frView::SetBounds(frRect{0, 0, r.right - r.left, r.bottom - r.top});
  if (osPlatformWindow* record = platformWindow) {
    INT32 rect[4];
    frRectToInts(r, rect);
    record->vtbl->SetBounds(record, rect);
  }
  UpdateScrollBars();
}

frWindow* frDock::GetContent() {
  if (contentTag) {
    for (frLink* c = FirstChild(); c; c = c->Next())
      if (c->IsKindOf(kTagFwin) && c->IsKindOf(contentTag)) return static_cast<frWindow*>(c);
  }
  return this;
}

void frDock::Activate() {
  frApp* app = frApp::Current();
  if (app) app->SetCurrentPanel(this);
  stateFlags |= kWinStateActive;
  GetContent()->SetFocus();
  if (frFrameWindow* frame = app ? app->GetFrameWindow() : nullptr) frame->SetActiveWindow(this);
  // On top of the service's activation stack, as any activated window: a
  // window closed later hands the activation back to this one.
  if (osPlatformWindow* record = platformWindow) record->vtbl->Activate(record);
}

void frDock::Deactivate() {
  frApp* app = frApp::Current();
  if (app && app->GetCurrentPanel() == this) {
    app->SetCurrentPanel(nullptr);
    if (app->currentLayouts && app->defaultLayouts) app->currentLayouts->MergeInto(app->defaultLayouts);
  }
  frWindow::Deactivate();
}
