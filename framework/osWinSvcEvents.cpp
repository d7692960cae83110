// The event road of the window-system service: messages become frEvent
// records, each is delivered to the focus target of the window it is meant
// for, and keys and commands that no window handles are offered to the
// application's listener lists. Mouse capture, double clicks, the
// framework's drag and drop, tips after the mouse rests and the enable
// queries of opening menus live here too.
//
// Mended:
// - The double-click target is forgotten when its window ends
//   (osWinSvcForgetWindow), so a release after that never reaches it.
// - A press in a window without a record, while a combo box's list is open,
//   only closes the list: the frame's focus window is never set to none.
// - A WM_COMMAND whose lParam names a window without a record, or a window
//   of another process, does nothing.
#include <cctype>
#include <cstring>

#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/sound/wave.h"
#include "framework/frMenuItem.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/Clock.h"
#include "platform/win/Input.h"
#include "platform/win/Menus.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"

namespace {

constexpr UINT32 kCbShowDropDown = 0x014F;  // CB_SHOWDROPDOWN
constexpr UINT32 kComboDropDown = 2;        // CBS_DROPDOWN: an edit field and a list
constexpr UINT32 kComboDropDownList = 3;    // CBS_DROPDOWNLIST: the list alone
constexpr UINT32 kTipRestMs = 751;
// tip is due after the mouse rests this long

// The service's state outside its block: the pending double-click target
// and the window calls of the window classes.
frView* g_doubleClickTarget = nullptr;
osWindowCalls g_calls{};
osWinSvcAppAccess g_appAccess{};

spInstance* HostOfSvc(osWinSvcFull* svc) { return spService::GetInst(svc); }

INT16 LowInt(LPARAM l) { return static_cast<INT16>(static_cast<UINT32>(l) & 0xFFFF); }
INT16 HighInt(LPARAM l) { return static_cast<INT16>((static_cast<UINT32>(l) >> 16) & 0xFFFF); }

// --- The frame and the window objects -------------------------------------

frWindow* FrameActive(osWinSvcFull* svc) { return osWinSvcFrameActiveWindow(svc); }
frWindow* FrameFocus(osWinSvcFull* svc) { return osWinSvcFrameFocusWindow(svc); }

// The deepest view of the window at a point of its native window: the
// point is taken into the outermost view's coordinates (where the window's
// own rectangle lies) for the view tree's hit test.
frView* DeepestViewAt(frView* window, INT32 x, INT32 y) {
  if (!window) return nullptr;
  const frRect at = window->GetWindowRect();
  frView* deepest = window->FindViewAt(frPoint{x + at.left, y + at.top});
  return deepest ? deepest : window;
}

// The window a view belongs to: the view itself when it is a window, else
// its nearest enclosing window.
frWindow* WindowOf(frLink* view) {
  for (frLink* l = view; l; l = l->Parent())
    if (l->IsKindOf(kTagFwin)) return static_cast<frWindow*>(l);
  return nullptr;
}

void ActivateWindow(frView* view) {
  if (frWindow* window = WindowOf(view)) window->Activate();
}

// Offers the event to a listener through its focus target.
INT32 SendToListener(frWindow* window, frEvent* event) {
  frEventNode* target = window ? window->GetFocusTarget() : nullptr;
  return target ? target->SendEvent(event) : 0;
}

// Widgets that tell their owner of a command: not edit fields, check
// boxes, radio buttons, list boxes and combo boxes (they report through
// their own notices).
bool IsWidgetToNotify(frWindow* window) {
  static constexpr UINT32 kOwnNotices[] = {MakeTag("Edit"), MakeTag("Chek"), MakeTag("Rado"), MakeTag("flst"),
                                           MakeTag("fpop")};
  if (!window || !window->IsKindOf(kTagWidg)) return false;
  for (UINT32 tag : kOwnNotices)
    if (window->IsKindOf(tag)) return false;
  return true;
}

void CopyMessage(frEvent* e, const MSG* message) {
  e->osEvent[0] = message->hwnd;
  e->osEvent[1] = message->message;
  e->osEvent[2] = static_cast<UINT32>(message->wParam);
  e->osEvent[3] = static_cast<UINT32>(message->lParam);
}

// Shift, Ctrl and Alt as the last message taken left them.
bool KeyHeld(INT32 key) { return (GetKeyState(key) & 0x8000) != 0; }

bool IsAltDown(osWinSvcFull* svc) {
  osSupSvc* sup = HostOfSvc(svc)->GetOsSup();
  return sup && sup->Ops()->IsAltDown(sup);
}

UINT32 KeyValueOf(osWinSvcFull* svc, WPARAM key) {
  osSupSvc* sup = HostOfSvc(svc)->GetOsSup();
  return sup ? sup->Ops()->KeyCode(sup, static_cast<INT32>(key)) : 0;
}

// Commands that belong to the focused window alone: Toggle Undo, Undo,
// Redo, Cut, Copy, Paste, Clear, Select All and Duplicate.
bool IsFocusCommand(UINT32 id) { return (id >= 40009 && id <= 40016) || id == 40106; }

bool SameTextNoCase(const CHAR* a, const CHAR* b) {
  for (; *a && *b; ++a, ++b)
    if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
      return false;
  return *a == *b;
}

void ResetReportedError() {
  if (frApp* app = osWinSvcApplication()) app->ResetLastReportedError();
}

// --- Mouse ----------------------------------------------------------------

INT32 MouseEventType(const MSG* m) {
  const bool held = (m->wParam & (MK_LBUTTON | MK_RBUTTON)) != 0;
  switch (m->message) {
    case WM_MOUSEMOVE:
      return held ? frDRAG : frROLLOVER;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      return frCLICK;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      return held ? frDRAG : frUNCLICK;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
      return frDOUBLE;
    default:
      return frNULL;
  }
}

bool IsPress(UINT32 message) {
  return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_NCLBUTTONDOWN ||
         message == WM_NCRBUTTONDOWN;
}

UINT32 MouseModifiers(osWinSvcFull* svc, const MSG* m) {
  UINT32 modifiers = 0;
  if (m->wParam & MK_SHIFT) modifiers |= M_SHIFT;
  if (m->wParam & MK_CONTROL) modifiers |= M_CONTROL;
  if ((m->wParam & MK_RBUTTON) || m->message == WM_RBUTTONUP || m->message == WM_NCRBUTTONUP)
    modifiers |= M_COMMAND;
  if (IsAltDown(svc)) modifiers |= M_OPTION;
  return modifiers;
}

void FillMouseEvent(osWinSvcFull* svc, frEvent* e, INT32 type, const MSG* m, INT32 x, INT32 y) {
  std::memset(e, 0, sizeof *e);
  e->type = type;
  e->mouseX = static_cast<INT16>(x);
  e->mouseY = static_cast<INT16>(y);
  CopyMessage(e, m);
  e->modifiers = MouseModifiers(svc, m);
}

// --- Tips -----------------------------------------------------------------

// Within the system double-click box of each other.
bool WithinClickBox(osWinSvcFull* svc, const INT32* a, const INT32* b) {
  return !svc->Ops()->MovedBeyondClick(svc, 0.0f, a, b, nullptr);
}

// The tip disappears: its window's owner is deleted.
void RemoveTip(osWinSvcFull* svc) {
  const HWND tip = svc->tipWindow;
  if (!tip) return;
  svc->tipWindow = 0;
  if (frWindow* owner = osWinSvcOwnerOf(tip)) {
    // Only the tip and its own children go: taken out of its parent's
    // children first, so the chain holds no following siblings.
    owner->Unlink();
    frLink::DeleteChain(owner);
  } else if (IsWindow(tip))
    DestroyWindow(tip);
}

}  // namespace

// --- Outside the table ---------------------------------------------------------

void osWinSvcSetWindowCalls(const osWindowCalls* calls) { g_calls = calls ? *calls : osWindowCalls{}; }
const osWindowCalls& osWinSvcWindowCalls() { return g_calls; }

void osWinSvcSetAppAccess(const osWinSvcAppAccess* access) {
  g_appAccess = access ? *access : osWinSvcAppAccess{};
}
const osWinSvcAppAccess& osWinSvcAppAccessInForce() { return g_appAccess; }
frApp* osWinSvcApplication() { return g_appAccess.application ? g_appAccess.application() : nullptr; }

frWindow* osWinSvcFrameActiveWindow(osWinSvcFull* self) {
  frWindow* frame = self->frameObject;
  return frame && g_calls.activeWindow ? g_calls.activeWindow(frame) : nullptr;
}

frWindow* osWinSvcFrameFocusWindow(osWinSvcFull* self) {
  frWindow* frame = self->frameObject;
  return frame && g_calls.focusWindow ? g_calls.focusWindow(frame) : nullptr;
}

MSG osWinSvcMessageOf(const frEvent* event) {
  MSG m{};
  if (!event) return m;
  m.hwnd = event->osEvent[0];
  m.message = event->osEvent[1];
  m.wParam = event->osEvent[2];
  m.lParam = static_cast<LPARAM>(static_cast<INT32>(event->osEvent[3]));
  return m;
}

INT32 osWinSvcDeliverEvent(osWinSvcFull* self, frEventNode* window, frEvent* event) {
  ++self->eventSerial;
  if (!event) return 0;
  // Windows are delivered to through the application, which keeps its
  // delivery log; other event nodes (views) directly.
  if (g_appAccess.deliverEvent && osWinSvcApplication() && (!window || window->IsKindOf(kTagFwin)))
    return g_appAccess.deliverEvent(static_cast<frWindow*>(window), event);
  frEventNode* target = window ? window->GetFocusTarget() : nullptr;
  return target ? target->HandleEvent(event) : 0;
}

INT32 osWinSvcPostEvent(osWinSvcFull* self, INT32 type, UINT32 value, const MSG* message) {
  frWindow* frame = self->frameObject;
  if (!frame) return 0;
  frWindow* target = nullptr;
  if (type == frKEY || type == frMENU || type == frMENUINIT || type == frOPENDOCUMENT || type == frSUSPEND ||
      type == frRESUME)
    target = FrameFocus(self);
  if (!target) target = FrameActive(self);
  if (!target) target = frame;
  if (type == frKEY || type == frMENU || type == frOPENDOCUMENT) ResetReportedError();
  frEvent e{};
  e.type = type;
  e.value = value;
  if (message) CopyMessage(&e, message);
  if (KeyHeld(VK_SHIFT)) e.modifiers |= M_SHIFT;
  if (KeyHeld(VK_CONTROL)) e.modifiers |= M_CONTROL;
  if (KeyHeld(VK_MENU)) e.modifiers |= M_OPTION;
  INT32 result = self->Ops()->DeliverEvent(self, target, &e);
  frApp* app = osWinSvcApplication();
  if (!result && app) {
    const std::vector<frWindow*>* listeners = nullptr;
    if (type == frKEY) {
      listeners = &app->KeyListeners();
    } else if (type == frMENU || type == frMENUINIT) {
      const UINT32 id = type == frMENU ? value : (value ? FromLowWord<frMenuItem>(value)->id : 0u);
      if (!IsFocusCommand(id)) listeners = &app->CommandListeners();
    }
    if (listeners) {
      // A copy: a listener may add or remove listeners while it handles.
      const std::vector<frWindow*> walk = *listeners;
      for (frWindow* w : walk) {
        if (w == target) continue;
        if ((result = SendToListener(w, &e)) != 0) break;
      }
    }
  }
  if (app && g_appAccess.eventPosted) g_appAccess.eventPosted();
  return result;
}

LRESULT osWinSvcOnKeyDown(osWinSvcFull* self, const MSG* message) {
  osWinSvcPostEvent(self, frKEY, KeyValueOf(self, message->wParam), message);
  return 1;
}

LRESULT osWinSvcOnKeyUp(osWinSvcFull* self, const MSG* message) {
  osWinSvcPostEvent(self, frKEYUP, KeyValueOf(self, message->wParam), message);
  return 1;
}

void osWinSvcOnCommand(osWinSvcFull* self, const MSG* message) {
  if (message->lParam == 0) {
    osWinSvcPostEvent(self, frMENU, static_cast<UINT32>(message->wParam & 0xFFFF), nullptr);
    return;
  }
  // A control's notice: only a widget that is not an edit field, check
  // box, radio button, list box or combo box tells its owner. A window
  // without a record (another process's among them) does nothing.
  frWindow* control = osWinSvcOwnerOf(static_cast<HWND>(message->lParam));
  if (IsWidgetToNotify(control) && g_calls.notifyOwner) g_calls.notifyOwner(control);
}

void osWinSvcQueryMenuItems(osWinSvcFull* self, HMENU menu, BOOL systemMenu) {
  const INT32 n = GetMenuItemCount(menu);
  for (INT32 i = 0; i < n; ++i) {
    const INT32 id = static_cast<INT32>(GetMenuItemID(menu, i));
    if (id <= 0) {
      if (HMENU sub = GetSubMenu(menu, i)) osWinSvcQueryMenuItems(self, sub, systemMenu);
      continue;
    }
    if (!systemMenu) {
      EnableMenuItem(menu, static_cast<UINT32>(i), MF_BYPOSITION | MF_GRAYED);
      CheckMenuItem(menu, static_cast<UINT32>(i), MF_BYPOSITION | MF_UNCHECKED);
    }
    frMenuItem item(menu, i + 1);
    osWinSvcPostEvent(self, frMENUINIT, LowWord(&item), nullptr);
  }
}

void osWinSvcOnInitMenu(osWinSvcFull* self, const MSG* message) {
  osWinSvcQueryMenuItems(self, static_cast<HMENU>(message->wParam), (message->lParam >> 16) != 0);
}

void osWinSvcOnActivateApp(osWinSvcFull* self, BOOL active) {
  if (!osWinSvcApplication() || !self->frameObject) return;
  self->appActive = active;
  if (wave* w = HostOfSvc(self)->GetWave()) w->Ops()->Control(w, active ? wcResume : wcSuspend, 0);
  osWinSvcPostEvent(self, active ? frRESUME : frSUSPEND, 0, nullptr);
}

void osWinSvcCloseDropDowns(osWinSvcFull* self, HWND pressed) {
  const HWND focus = GetFocus();
  if (!focus) return;
  HWND combo = 0;
  CHAR name[32] = {};
  const auto isCombo = [&](HWND w, UINT32 style) {
    name[0] = 0;
    GetClassNameA(w, name, sizeof name);
    return (static_cast<UINT32>(GetWindowLongA(w, GWL_STYLE)) & 0xF) == style &&
           SameTextNoCase(name, "combobox");
  };
  if (isCombo(focus, kComboDropDownList))
    combo = focus;
  else if (HWND parent = GetParent(focus); parent && isCombo(parent, kComboDropDown))
    combo = parent;
  // A top-level window (a child of the desktop) keeps the list open.
  const bool topLevel = !(static_cast<UINT32>(GetWindowLongA(pressed, GWL_STYLE)) & WS_CHILD);
  if (!combo || pressed == combo || topLevel) return;
  SendMessageA(combo, kCbShowDropDown, FALSE, 0);
  SetFocus(pressed);
  // A pressed window without a record leaves the frame's focus window as it is.
  frWindow* owner = osWinSvcOwnerOf(pressed);
  if (owner && self->frameObject && g_calls.setFocusWindow) g_calls.setFocusWindow(self->frameObject, owner);
}

void osWinSvcMouseEvent(osWinSvcFull* self, const MSG* message) {
  osWinSvcMouseEventOf(self, message, nullptr);
}

void osWinSvcMouseEventOf(osWinSvcFull* self, const MSG* message, osPlatformWindow* record) {
  INT32 type = MouseEventType(message);
  if (IsPress(message->message)) {
    osWinSvcCloseDropDowns(self, message->hwnd);
    ResetReportedError();
    record = nullptr;  // closing a list may have ended windows
  }
  if (!record) record = osWinSvcRecordOf(message->hwnd);
  if (!record) return;
  INT32 point[2] = {LowInt(message->lParam), HighInt(message->lParam)};
  POINT screen{point[0], point[1]};
  ClientToScreen(message->hwnd, &screen);
  self->lastMousePoint[0] = screen.x;
  self->lastMousePoint[1] = screen.y;
  frView* target = record->owner.get();
  frView* frame = self->frameObject.get();
  frView* hit = nullptr;
  if (self->dragKind != 0 && self->frameRecord) {
    POINT p = screen;
    ScreenToClient(self->frameWindow, &p);
    point[0] = p.x;
    point[1] = p.y;
    if (osPlatformWindow* found = self->Ops()->FindWindowAt(self, self->frameRecord, point, FALSE)) {
      hit = found->owner;
      target = hit;
    }
  }
  switch (type) {
    case frCLICK:
      g_doubleClickTarget = nullptr;
      if (!target) return;
      if (target != frame) target = DeepestViewAt(target, point[0], point[1]);
      ActivateWindow(target);
      SetCapture(message->hwnd);
      self->captureWindow = message->hwnd;
      break;
    case frUNCLICK:
      ReleaseCapture();
      if (!self->captureWindow) {
        g_doubleClickTarget = nullptr;
        return;
      }
      self->captureWindow = 0;
      if (self->dragKind != 0) {
        if (target) target = DeepestViewAt(target, point[0], point[1]);
      } else if (frWindow* active = FrameActive(self)) {
        target = active;
      }
      if (g_doubleClickTarget) {
        target = g_doubleClickTarget;
        g_doubleClickTarget = nullptr;
      }
      break;
    case frDRAG:
      if (!self->captureWindow) return;
      if (self->dragKind != 0) {
        if (target) target = DeepestViewAt(target, point[0], point[1]);
      } else if (frWindow* active = FrameActive(self)) {
        target = active;
      }
      break;
    case frDOUBLE:
      SetCapture(message->hwnd);
      self->captureWindow = message->hwnd;
      if (frWindow* active = FrameActive(self)) target = active;
      g_doubleClickTarget = target;
      break;
    case frROLLOVER:
      if (!target) return;
      if (target != frame) target = DeepestViewAt(target, point[0], point[1]);
      break;
    default:
      break;
  }
  if (!target) return;
  frEvent e;
  FillMouseEvent(self, &e, type, message, point[0], point[1]);
  // A drag first lets the window under it scroll itself.
  if (type == frDRAG && target->IsKindOf(kTagFwin)) static_cast<frWindow*>(target)->AutoScroll(&e);
  if (self->dragKind == 0 && self->dropTarget) {
    // A window drag: screen points, to the window being dragged.
    e.mouseX = static_cast<INT16>(screen.x);
    e.mouseY = static_cast<INT16>(screen.y);
    e.type = type == frDRAG ? frDRAG_WINDOW : frDROP_WINDOW;
    self->Ops()->DeliverEvent(self, self->dropTarget, &e);
    if (e.type == frDROP_WINDOW) self->dropTarget = nullptr;
    return;
  }
  if (self->dragKind != 0) {
    if (type == frCLICK || type == frDOUBLE) {
      osWinSvcEndDrag(self);
    } else {
      const UINT32 kind = static_cast<UINT32>(self->dragKind);
      if (target != self->dropTarget.get()) {
        if (frView* old = self->dropTarget) {
          frEvent exit = e;
          exit.type = frDROP_EXIT;
          exit.value = kind;
          self->Ops()->DeliverEvent(self, old, &exit);
        }
        self->dropTarget = target;
      }
      if (type == frUNCLICK) {
        e.type = frDROP;
        e.value = kind;
      } else if (type == frDRAG) {
        e.type = frDROP_DRAG;
        e.value = kind;
      }
    }
  }
  self->Ops()->DeliverEvent(self, target, &e);
  if (e.type == frDROP) osWinSvcEndDrag(self);
}

void osWinSvcControlMouseEvent(osWinSvcFull* self, const MSG* message) {
  if (message->message == WM_LBUTTONDOWN || message->message == WM_NCLBUTTONDOWN) {
    osWinSvcCloseDropDowns(self, message->hwnd);
    ResetReportedError();
  }
  const INT32 type = MouseEventType(message);
  osPlatformWindow* record = osWinSvcRecordOf(message->hwnd);
  if (!record) return;
  frView* target = record->owner.get();
  switch (type) {
    case frCLICK:
      ActivateWindow(target);
      self->captureWindow = message->hwnd;
      break;
    case frUNCLICK:
    case frDRAG:
      if (!self->captureWindow) return;
      if (frWindow* active = FrameActive(self)) target = active;
      if (type == frUNCLICK) self->captureWindow = 0;
      break;
    case frDOUBLE:
      if (frWindow* active = FrameActive(self)) target = active;
      self->captureWindow = message->hwnd;
      break;
    default:
      break;
  }
  if (!target) return;
  frEvent e;
  FillMouseEvent(self, &e, type, message, LowInt(message->lParam), HighInt(message->lParam));
  self->Ops()->DeliverEvent(self, target, &e);
}

void osWinSvcTrackMouseRest(osWinSvcFull* self, const MSG* message) {
  const UINT32 m = message->message;
  if (m >= WM_KEYDOWN && m <= kLastKeyMessage) {
    RemoveTip(self);
    return;
  }
  if (m < WM_MOUSEMOVE || m > WM_MOUSEWHEEL) return;
  POINT p{LowInt(message->lParam), HighInt(message->lParam)};
  // The wheel's point is a screen point already.
  if (m != WM_MOUSEWHEEL) ClientToScreen(message->hwnd, &p);
  const INT32 point[2] = {p.x, p.y};
  if (m == WM_MOUSEMOVE && !(message->wParam & MK_LBUTTON) && WithinClickBox(self, point, self->restPoint))
    return;
  self->lastMoveTime = GetTickCount();
  self->restPoint[0] = point[0];
  self->restPoint[1] = point[1];
  RemoveTip(self);
  self->tipArmed = TRUE;
}

void osWinSvcSendTipIfRested(osWinSvcFull* self) {
  if (!self->tipArmed || !self->frameRecord) return;
  if (GetTickCount() - self->lastMoveTime < kTipRestMs) return;
  osSupSvc* sup = HostOfSvc(self)->GetOsSup();
  if (sup ? sup->Ops()->IsPrimaryButtonDown(sup) : (GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0) return;
  POINT cursor{};
  GetCursorPos(&cursor);
  const INT32 now[2] = {cursor.x, cursor.y};
  if (!WithinClickBox(self, now, self->restPoint)) {
    self->restPoint[0] = now[0];
    self->restPoint[1] = now[1];
    self->lastMoveTime = GetTickCount();
    return;
  }
  POINT local{self->restPoint[0], self->restPoint[1]};
  ScreenToClient(self->frameWindow, &local);
  INT32 point[2] = {local.x, local.y};
  osPlatformWindow* found = self->Ops()->FindWindowAt(self, self->frameRecord, point, FALSE);
  frWindow* owner = found ? found->owner.get() : nullptr;
  if (!owner || owner == self->frameObject.get()) return;
  frView* target = DeepestViewAt(owner, point[0], point[1]);
  frEvent e{};
  e.type = frTIP;
  e.mouseX = static_cast<INT16>(point[0]);
  e.mouseY = static_cast<INT16>(point[1]);
  self->tipArmed = FALSE;
  self->Ops()->DeliverEvent(self, target, &e);
}

void osWinSvcForgetWindow(osWinSvcFull* self, frView* window) {
  if (!window) return;
  if (g_doubleClickTarget == window) g_doubleClickTarget = nullptr;
  if (!self) return;
  if (self->dropTarget.get() == window) self->dropTarget = nullptr;
  if (self->dragSource.get() == window) self->dragSource = nullptr;
}

// The hit test: the window under the point (relative to the start record's
// window) that is the start window or one of its descendants, and its record.
osPlatformWindow* osWinSvcFindWindowAt(osWinSvcFull*, osPlatformWindow* start, INT32* point,
                                       BOOL acceptScrollBars) {
  if (!start || !point || !start->window) return nullptr;
  POINT p{point[0], point[1]};
  ClientToScreen(start->window, &p);
  const HWND under = WindowFromPoint(p);
  if (!under) return nullptr;
  bool inside = false;
  for (HWND w = under; w && !inside; w = GetParent(w)) inside = w == start->window;
  if (!inside) return nullptr;
  osPlatformWindow* record = osWinSvcRecordOf(under);
  if (!record) return nullptr;
  // A scroll bar of the record: the point stays as it was given.
  if (under == record->hScroll || under == record->vScroll) return acceptScrollBars ? record : nullptr;
  ScreenToClient(under, &p);
  point[0] = p.x;
  point[1] = p.y;
  return record;
}

// The frame's focus window, or its nearest ancestor that is not attached
// (a view drawn into its parent's native window); the frame object when the
// frame has no focus window.
frWindow* osWinSvcGetFocusPlatformWindow(osWinSvcFull* self) {
  frWindow* focus = FrameFocus(self);
  return focus ? focus : self->frameObject.get();
}
