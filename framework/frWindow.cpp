// The window object: construction with its platform window, closing and
// releasing, visibility, activation and focus, geometry and scroll bars,
// drawing contexts with the window's attributes, text, tips and drags.
// Control lookup and focus cycling, automatic scrolling and context menus
// live in frWindowControls.cpp, frWindowAutoScroll.cpp and frWindowMenu.cpp.
#include "framework/frWindow.h"

#include "core/kernel/PtrList.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/WindowLayout.h"
#include "framework/frApp.h"
#include "framework/frFrameWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/LowMemory.h"

namespace {

// Keeps a window's view state, its platform record, the frame window and the layout list in step.
// Geometry and enabling update the frView part first and then go to the record in platformWindow,
// which is null when there was no service, before a bare window gets its record and after
// ReleaseContents, so methods fetch and test it before use. Drawing attributes are remembered in
// the window and applied to a context when GetDrawContext opens it; ReleaseDrawContext must close
// it. Teardown runs from Close through Destroy to the destructor, whose ReleaseContents drops
// children, frame references and record in that order.
frFrameWindow* WinCurrentFrame() {
  frApp* app = frApp::Current();
  return app ? app->GetFrameWindow() : nullptr;
}

// The application's current layout list, which closing, showing and moving
// keep up to date (changing only records that already exist).
WindowLayoutList* WinCurrentLayouts() {
  frApp* app = frApp::Current();
  return app ? app->currentLayouts : nullptr;
}

void WinLayoutSaveBounds(frWindow* w) {
  if (WindowLayoutList* list = WinCurrentLayouts()) list->SaveBounds(w);
}
void WinLayoutSetVisible(frWindow* w, BOOL on) {
  if (WindowLayoutList* list = WinCurrentLayouts()) list->SetVisible(w->layoutKind, w->layoutKey, on);
}
void WinLayoutSetBounds(frWindow* w, const frRect& r) {
  INT32 rect[4];
  frRectToInts(r, rect);
  if (WindowLayoutList* list = WinCurrentLayouts()) list->SetBounds(w->layoutKind, w->layoutKey, rect);
}

bool WinSameRect(const frRect& a, const frRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Both conditions matter: kind 0 names no layout record, and kWinNoLayout keeps out a window that
// does have a kind.
bool WinKeptInLayouts(const frWindow* w) { return w->layoutKind != 0 && !(w->creationFlags & kWinNoLayout); }

}  // namespace

// The bare constructor runs first because parentWindow must be known before the parent's record
// can be looked up. The bounds go straight into the field, as there is no record yet for SetBounds
// to forward to. Without a service the window stays usable as a plain view.
frWindow::frWindow(frLink* parent, const frRect& bounds, INT32 flags) : frWindow(parent) {
  bounds_ = bounds;
  creationFlags = flags;
  osWinSvcFull* svc = osWinSvcLive();
  if (!svc) return;
  osPlatformWindow* parentRecord = parentWindow ? parentWindow->platformWindow.get() : nullptr;
  INT32 rect[4];
  frRectToInts(bounds, rect);
  svc->Ops()->CreatePlatformWindow(svc, this, parentRecord, rect, osKindAttached, static_cast<UINT32>(flags),
                                   "");
}

frWindow::frWindow(frLink* parent) : frView(parent, frRect{0, 0, 0, 0}) {
  // A parent that is a view but no window leaves parentWindow null, even when a window encloses it
  // further up.
  if (parent && parent->IsKindOf(kTagFwin)) parentWindow = static_cast<frWindow*>(parent);
}

// Virtual dispatch in a destructor stops at this class, so an override of ReleaseContents in a
// subclass is not reached from here.
frWindow::~frWindow() { ReleaseContents(); }

UINT32 frWindow::GetTag() { return kTagFwin; }

BOOL frWindow::IsKindOf(UINT32 t) { return t == kTagFwin || frView::IsKindOf(t); }

INT32 frWindow::HandleEvent(frEvent* event) {
  if (!event) return 0;
  if (event->type == frROLLOVER) {
    frApp* app = frApp::Current();
    spInstance* host = app ? app->GetHost() : nullptr;
    if (osSupSvc* sup = host ? host->GetOsSup() : nullptr) sup->Ops()->SetCursorShape(sup, kCursorArrow);
    return 1;
  }
  if (event->type == frIDLE) return 1;
  return frEventNode::HandleEvent(event);
}

void frWindow::SetBounds(const frRect& r) {
  // The view's bounds are stored before the record moves: a native move reported back to Move then
  // finds equal bounds and stops there, instead of setting them again. UpdateScrollBars comes last
  // because it takes the page size from the new bounds.
  frView::SetBounds(r);
  if (osPlatformWindow* record = platformWindow) {
    INT32 rect[4];
    frRectToInts(r, rect);
    record->vtbl->SetBounds(record, rect);
  }
  UpdateScrollBars();
}

void frWindow::OnResize(const frRect& local) { frView::OnResize(local); }

void frWindow::Enable(BOOL on) {
  frView::Enable(on);
  if (osPlatformWindow* record = platformWindow) record->vtbl->Enable(record, on);
}

BOOL frWindow::IsEnabled() {
  // The record's answer wins over the view's flag, which counts only while there is no record;
  // FindViewAt uses this answer in hit testing.
  if (osPlatformWindow* record = platformWindow) return record->vtbl->IsEnabled(record);
  return frView::IsEnabled();
}

// A move to the bounds the window has already changes nothing below it (the
// service reports a native move that SetBounds itself caused this way), so
// only the layout record hears of it.
void frWindow::Move(const frRect& r) {
  if (!WinSameRect(r, GetBounds())) frView::Move(r);
  if (WinKeptInLayouts(this)) WinLayoutSetBounds(this, r);
}

// The view's anchor rule; SetBounds updates the scroll bars. A change that
// leaves the bounds as they are sets nothing.
void frWindow::FollowParent(const frRect& d) {
  // Only the change in the parent's size counts, not its shift. If the parent grows 20 wider, a
  // child spanning 10 to 60 becomes 30 to 80 with the right anchor alone (it slides), and 10 to 80
  // with left and right together (it stretches).
  const INT32 anchors = Flags() & kAnchorBits;
  if (!anchors) return;
  const INT32 dx = d.right - d.left;
  const INT32 dy = d.bottom - d.top;
  frRect b = GetBounds();
  if (!(anchors & kAnchorLeft)) b.left += dx;
  if (anchors & kAnchorRight) b.right += dx;
  if (!(anchors & kAnchorTop)) b.top += dy;
  if (anchors & kAnchorBottom) b.bottom += dy;
  if (!WinSameRect(b, GetBounds())) SetBounds(b);
}

void frWindow::Close() {
  // The placement is saved first, while the window still has its record and bounds; both the
  // hiding and the deleting path below would come too late for it.
  if (WinKeptInLayouts(this)) {
    WinLayoutSaveBounds(this);
    WinLayoutSetVisible(this, FALSE);
  }
  // A second Close during destruction ends here, since SetDying is called before Destroy.
  if (IsDying()) return;
  if (stateFlags & kWinStateHideOnClose) {
    Show(FALSE);
    return;
  }
  SetDying();
  // Destroy comes last, as no member may be touched after the window is deleted.
  Destroy(1);
}

void frWindow::ReleaseContents() {
  // Children go first, while this window's record still exists, because their platform windows are
  // made inside it.
  DeleteChain(FirstChild());
  if (frFrameWindow* frame = WinCurrentFrame()) frame->ForgetWindow(this);
  if (osPlatformWindow* record = platformWindow) {
    // The field is cleared before Release, so a call that comes back into the window meanwhile
    // finds no record, and a second ReleaseContents does not release it twice.
    platformWindow = nullptr;
    record->vtbl->Release(record);
  }
}

frPoint frWindow::ContentToWindow(frPoint p) {
  const frRect w = GetWindowRect();
  const frPoint s = ScrollOffset();
  // With the window at left 100 and a scroll offset of 30, content x 50 gives 50 + 100 - 30 = 120;
  // WindowToContent turns 120 back into 50.
  return frPoint{p.x + w.left - s.x, p.y + w.top - s.y};
}

frPoint frWindow::WindowToContent(frPoint p) {
  const frRect w = GetWindowRect();
  const frPoint s = ScrollOffset();
  return frPoint{p.x - w.left + s.x, p.y - w.top + s.y};
}

osDevice* frWindow::GetDrawContext() {
  osPlatformWindow* record = platformWindow;
  if (!record) return nullptr;
  // The previous drawing port is kept in a single field, so a context has to be given back before
  // the next one is taken from the same window.
  osDevice* context = record->vtbl->BeginDraw(record, &drawPrevious_);
  if (!context) return nullptr;
  osDrawState state{};
  state.flags = 0;
  if (drawAttrs & kDrawAttrForeColor) state.flags |= dsForeColor;
  if (drawAttrs & kDrawAttrBackColor) state.flags |= dsBackColor;
  if (drawAttrs & kDrawAttrFont) state.flags |= dsFont;
  if (drawAttrs & kDrawAttrTextMode) state.flags |= dsDrawMode;
  state.foreColor = foreColor;
  state.backColor = backColor;
  state.drawMode = textMode;
  state.fontIndex = fontFace;
  state.style = fontStyle;
  state.points = fontPoints;
  // All values are filled in above, but the flags pick those that apply; with none set, the
  // device's state is left alone.
  if (state.flags) context->vtbl->SetDrawState(context, &state);
  return context;
}

void frWindow::ReleaseDrawContext(osDevice*) {
  osPlatformWindow* record = platformWindow;
  if (!record) return;
  // The argument is not used: the port to restore comes from the field, which is emptied before
  // EndDraw.
  osDevice* previous = drawPrevious_;
  drawPrevious_ = nullptr;
  record->vtbl->EndDraw(record, previous);
}

void frWindow::Show(BOOL on) {
  if (osPlatformWindow* record = platformWindow) record->vtbl->Show(record, on);
  if (WinKeptInLayouts(this)) WinLayoutSetVisible(this, on);
}

void frWindow::Activate() {
  // The flag, the frame and the focus are set before frSELECT is handled, so the handler sees an
  // already active window. A window that refuses the focus is still activated.
  stateFlags |= kWinStateActive;
  if (frFrameWindow* frame = WinCurrentFrame()) frame->SetActiveWindow(this);
  SetFocus();
  if (osPlatformWindow* record = platformWindow) record->vtbl->Activate(record);
  frEvent event{};
  event.type = frSELECT;
  HandleEvent(&event);
}

void frWindow::Deactivate() { stateFlags &= ~kWinStateActive; }

void frWindow::SetFocus() {
  osPlatformWindow* record = platformWindow;
  if (!record || !CanFocus()) return;
  // The frame hears of the new focus window before the record takes the focus, so code run by
  // Focus finds the frame already told.
  if (frFrameWindow* frame = WinCurrentFrame()) frame->SetFocusWindow(this);
  record->vtbl->Focus(record);
}

BOOL frWindow::CanFocus() { return TRUE; }

void frWindow::LoseFocus(frWindow*) {}

BOOL frWindow::HasFocus() {
  frFrameWindow* frame = WinCurrentFrame();
  return frame && frame->GetFocusWindow() == this ? TRUE : FALSE;
}

// The service's tip window, when its owner has a record: it keeps its place
// and takes its local size grown by 3 pixels each way.
void frWindow::UpdateTip() {
  osPlatformWindow* record = platformWindow;
  osWinSvcFull* svc = record ? record->service.get() : nullptr;
  frWindow* tip = svc && svc->tipWindow ? osWinSvcOwnerOf(svc->tipWindow) : nullptr;
  osPlatformWindow* tipRecord = tip ? tip->platformWindow.get() : nullptr;
  if (!tipRecord) return;
  const frRect local = tip->GetLocalRect();
  INT32 r[4] = {};
  tipRecord->vtbl->GetBounds(tipRecord, r);
  // The right and bottom edges are computed from the record's own corner: at left 200 with a local
  // width of 80, the right edge becomes 283.
  r[2] = r[0] + local.right - local.left + 3;
  r[3] = r[1] + local.bottom - local.top + 3;
  tipRecord->vtbl->SetBounds(tipRecord, r);
}

void frWindow::GetText(CHAR* buffer, INT32 size) {
  if (!buffer || size <= 0) return;
  // Emptied first, so that a window without a record yields an empty string.
  buffer[0] = 0;
  if (osPlatformWindow* record = platformWindow) record->vtbl->GetText(record, buffer, size);
}

void frWindow::SetText(const CHAR* text) {
  if (osPlatformWindow* record = platformWindow) record->vtbl->SetText(record, text ? text : "");
}

// Pointer lists handed between windows (drag payloads) live in the low heap
// like their nodes, since events carry them in 32-bit words.
void frWindow::FreeList(PtrList* list) {
  if (!list) return;
  // The nodes must be freed before the list that leads to them.
  list->Clear();
  platform::LowFree(list);
}

void frWindow::UpdateScrollBars() {
  osPlatformWindow* record = platformWindow;
  if (!record || !(creationFlags & (kWinVScroll | kWinHScroll))) return;
  const frRect local = GetLocalRect();
  const frPoint pos = GetOrigin();
  if (creationFlags & kWinVScroll)
    record->vtbl->SetScrollRange(record, TRUE, contentHeight, local.bottom - local.top, pos.y);
  if (creationFlags & kWinHScroll)
    record->vtbl->SetScrollRange(record, FALSE, contentWidth, local.right - local.left, pos.x);
  // Starts from the window's own position, so a direction without a scroll bar never counts as
  // changed. The ranges must be set before this reading: if a bar given position 400 then holds
  // 300, SetOrigin takes over 300.
  frPoint held = pos;
  if (creationFlags & kWinVScroll) record->vtbl->GetScrollInfo(record, TRUE, &held.y, nullptr, nullptr);
  if (creationFlags & kWinHScroll) record->vtbl->GetScrollInfo(record, FALSE, &held.x, nullptr, nullptr);
  if (held.x != pos.x || held.y != pos.y) SetOrigin(held);
}

void frWindow::BeforeScroll() {}
void frWindow::AfterScroll() {}

void frWindow::Refresh() {
  if (osPlatformWindow* record = platformWindow) record->vtbl->Invalidate(record, nullptr);
}

void frWindow::SetFont(osDevice* context, UINT32 face, UINT32 style, INT32 points) {
  // The attribute is remembered even when context is null, and the next GetDrawContext applies it.
  // Nothing is repainted here; the same holds for the colour and text mode setters below.
  drawAttrs |= kDrawAttrFont;
  fontFace = face;
  fontStyle = style;
  fontPoints = points;
  if (context) context->vtbl->TextFont(context, face, style, points);
}

void frWindow::SetForeColor(osDevice* context, const ctColor& color) {
  drawAttrs |= kDrawAttrForeColor;
  foreColor = color;
  if (context) context->vtbl->ForeColor(context, &color, nullptr);
}

void frWindow::SetBackColor(osDevice* context, const ctColor& color) {
  drawAttrs |= kDrawAttrBackColor;
  backColor = color;
  if (context) context->vtbl->BackColor(context, &color, nullptr);
}

void frWindow::SetTextMode(osDevice* context, INT32 mode) {
  drawAttrs |= kDrawAttrTextMode;
  textMode = mode;
  if (context) context->vtbl->DrawMode(context, mode);
}

void frWindow::UpdateNow() {
  if (osPlatformWindow* record = platformWindow) record->vtbl->Update(record);
}

frRect frWindow::GetScreenRect() {
  osPlatformWindow* record = platformWindow;
  if (!record) return frRect{0, 0, 0, 0};
  INT32 r[4] = {};
  switch (record->kind) {
    case osKindAttached:
      osPlatformWindowNativeRect(record, r);
      // ClientToScreen converts one point, so the top-left corner and the bottom-right corner (r +
      // 2) each need a call.
      record->vtbl->ClientToScreen(record, r);
      record->vtbl->ClientToScreen(record, r + 2);
      break;
    case osKindControl: {
      RECT outer{};
      // The native call already answers in screen coordinates; without a native window, or when it
      // fails, the rectangle stays all zero.
      if (record->window && ::GetWindowRect(record->window, &outer)) {
        r[0] = outer.left;
        r[1] = outer.top;
        r[2] = outer.right;
        r[3] = outer.bottom;
      }
      break;
    }
    case osKindDocument:
    case osKindFloating:
    case osKindTip: {
      // Their rectangles lie in the frame's client area.
      record->vtbl->GetBounds(record, r);
      osWinSvcFull* svc = record->service;
      // Without a frame record the rectangle stays in client coordinates.
      if (osPlatformWindow* frame = svc ? svc->frameRecord.get() : nullptr) {
        frame->vtbl->ClientToScreen(frame, r);
        frame->vtbl->ClientToScreen(frame, r + 2);
      }
      break;
    }
    default:
      record->vtbl->GetBounds(record, r);
      break;
  }
  return frRectFromInts(r);
}

void frWindow::SetContentSize(INT32 width, INT32 height) {
  // The sizes are stored first because UpdateScrollBars reads them as the ranges.
  contentWidth = width;
  contentHeight = height;
  UpdateScrollBars();
}

frPoint frWindow::GetContentSize() { return frPoint{contentWidth, contentHeight}; }

void frWindow::BeginDrag(PtrList* payload) {
  // The payload pointer travels as a 32-bit value, so the list has to come from the low heap; a
  // null payload becomes 0.
  if (osPlatformWindow* record = platformWindow)
    record->vtbl->BeginDragDrop(record, static_cast<INT32>(reinterpret_cast<uintptr_t>(payload)));
}
