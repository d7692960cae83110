// The window-system service: its factory, initialisation and release, the
// message loop, the command line, the accelerator list and texts, the
// platform windows of each kind, and the small operations of its table.
// The window procedures are osWinSvcProcs.cpp.
//
// Mended:
// - The pending error message holds 255 characters and the NUL; a longer
//   message is cut (the buffer is 256 bytes).
// - A kind-1 hand-over is copied into cbData + 1 bytes and terminated, so a
//   text without its NUL cannot run past the copy; cbData 0 does nothing.
#include "framework/osWinSvc.h"

#include <cstdio>
#include <cstring>

#include "core/files/fiSys.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "core/kernel/mmHeap.h"
#include "core/kernel/mmSys.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/objects/uArray.h"
#include "core/render/GdiDrawDevice.h"
#include "core/sound/wave.h"
#include "framework/WindowAtoms.h"
#include "framework/frWindow.h"
#include "framework/osCommandLine.h"
#include "framework/osPlatformWindow.h"
#include "platform/win/Atoms.h"
#include "platform/win/Bitmaps.h"
#include "platform/win/ControlMessages.h"
#include "platform/win/Cursors.h"
#include "platform/win/DefDlgProc.h"
#include "platform/win/Dialogs.h"
#include "platform/win/GlobalMemory.h"
#include "platform/win/Input.h"
#include "platform/win/Mdi.h"
#include "platform/win/Menus.h"
#include "platform/win/Resources.h"
#include "platform/win/WindowMessages.h"
#include "platform/win/WindowPlace.h"
#include "platform/win/WindowTree.h"

// The atoms the program's start-up adds (WindowAtoms.h).
osWindowAtoms g_windowAtoms{};

namespace {

// CS_DBLCLKS is what makes Windows send double-click messages to these windows at all; CS_HREDRAW
// and CS_VREDRAW repaint the whole client area whenever its width or height changes.
constexpr UINT32 kClassStyle = CS_BYTEALIGNCLIENT | CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW;
constexpr UINT32 kAccelListGrowth = 8;
constexpr UINT32 kDs3dLook = 0x0004;  // DS_3DLOOK

// The live service of the process (one host with a window system at a time).
osWinSvcFull* g_service = nullptr;

// The downcast holds because CreateOsWinSvc allocates the service at the full size of
// osWinSvcFull.
osWinSvcFull* Self(osWinSvc* s) { return static_cast<osWinSvcFull*>(s); }
spInstance* HostOf(osWinSvcFull* self) { return spService::GetInst(self); }

// --- Accelerators -----------------------------------------------------------

// A new engine array holding the table's entries; null for no table.
uArray* AccelListOf(osWinSvcFull* self, HACCEL table) {
  if (!table) return nullptr;
  // With a null buffer the call copies nothing and returns the number of entries, which sizes the
  // array before the second call fills it. A table that reports no entries gives back the empty
  // array, not null.
  const INT32 n = CopyAcceleratorTableA(table, nullptr, 0);
  uArray* list = NewArray(uArrayClassDesc(), PoolOf(self), kAccelListGrowth, sizeof(ACCEL), 0);
  if (!list || n <= 0) return list;
  // SetNumElements hands back the array to go on with, so its result must replace the old pointer
  // before GetElemPtr is used.
  list = uArray::SetNumElements(list, n);
  CopyAcceleratorTableA(table, static_cast<ACCEL*>(uArray::GetElemPtr(list, 0)), n);
  return list;
}

void ReleaseArray(uArray* list) {
  if (list) list->vtbl->Release(list);
}

// --- Slots ------------------------------------------------------------------

void SvcFillRecord(osWinSvc*, UINT32* record, UINT32 first, UINT32 second, const INT32* point,
                   const INT32* rect) {
  if (!record) return;
  // Only one of the two words is written and the other keeps what the caller had there: first 7,
  // second 9 sets record[0] to 7 and leaves record[1] alone; first 0, second 9 sets only
  // record[1].
  if (first != 0)
    record[0] = first;
  else
    record[1] = second;
  if (point) {
    record[2] = static_cast<UINT32>(point[0]);
    record[3] = static_cast<UINT32>(point[1]);
  }
  if (rect)
    for (INT32 i = 0; i < 4; ++i) record[4 + i] = static_cast<UINT32>(rect[i]);
}

osDevice* SvcCreatePortForDC(osWinSvc* self, HDC dc) {
  return dc ? CreateGdiDrawDevice(PoolOf(self), dc) : nullptr;
}

BOOL SvcIsInForeground(osWinSvc* self) {
  const HWND foreground = GetForegroundWindow();
  if (!foreground) return FALSE;
  // Climbs from the frame through its parents, so a host window around the frame counts as well. A
  // window owned by or lying inside the frame is not looked at.
  for (HWND w = self->frameWindow; w; w = GetParent(w))
    if (w == foreground) return TRUE;
  return FALSE;
}

frWindow* SvcGetFocusPlatformWindow(osWinSvc* self) { return osWinSvcGetFocusPlatformWindow(Self(self)); }

void SvcGetScrollBarSizes(osWinSvc*, INT32* width, INT32* height) {
  if (width) *width = GetSystemMetrics(SM_CXVSCROLL);
  if (height) *height = GetSystemMetrics(SM_CYHSCROLL);
}

// Drains the queue once through the table's RunMessageLoop, without waiting for a first message.
// While nestedLoop is set, the loop turns a VK_CANCEL key into a cancel error and sends no tips.
void SvcRunNested(osWinSvc* base) {
  osWinSvcFull* self = Self(base);
  self->nestedLoop = TRUE;
  // The flag has to be cleared on both ways out. If an error left it set, the next ordinary loop
  // would still treat the cancel key as a cancellation and hold back its tips.
  exTRY {
    self->Ops()->RunMessageLoop(self, FALSE);
    exPopTry(FALSE);
  }
  exCATCH {
    self->nestedLoop = FALSE;
    exRethrow();
  }
  exEND
  self->nestedLoop = FALSE;
}

osPlatformWindow* SvcFindWindowAt(osWinSvc* self, osPlatformWindow* start, INT32* point, BOOL scrollBars) {
  return osWinSvcFindWindowAt(Self(self), start, point, scrollBars);
}

BOOL SvcHasSwitch(osWinSvc* base, const CHAR* name) {
  return CommandLineHasSwitch(Self(base)->commandLine, name) ? TRUE : FALSE;
}

// Tells a drag or a long press from a click. The limits themselves still count as a click: with a
// box of 4 by 4, a move of 4 pixels answers false and one of 5 true, as does any time over 1.0.
BOOL SvcMovedBeyondClick(osWinSvc*, float time, const INT32* a, const INT32* b, const INT32* box) {
  const INT32 bx = box ? box[0] : GetSystemMetrics(SM_CXDOUBLECLK);
  const INT32 by = box ? box[1] : GetSystemMetrics(SM_CYDOUBLECLK);
  const INT32 dx = a[0] > b[0] ? a[0] - b[0] : b[0] - a[0];
  const INT32 dy = a[1] > b[1] ? a[1] - b[1] : b[1] - a[1];
  return dx > bx || dy > by || time > 1.0f;
}

void SvcGetEventScreenPoint(osWinSvc*, const frEvent* event, INT32* point) {
  if (!event || !point) return;
  POINT p{event->mouseX, event->mouseY};
  // The mouse position is relative to the window in osEvent[0]; with no window there it is passed
  // on unchanged, as a screen position.
  if (event->osEvent[0]) ClientToScreen(event->osEvent[0], &p);
  point[0] = p.x;
  point[1] = p.y;
}

void SvcGetLastMousePoint(osWinSvc* base, INT32* point) {
  if (!point) return;
  point[0] = Self(base)->lastMousePoint[0];
  point[1] = Self(base)->lastMousePoint[1];
}

void SvcAccelToText(osWinSvc*, const ACCEL* entry, CHAR* text) { AccelToText(entry, text); }
BOOL SvcTextToAccel(osWinSvc*, ACCEL* entry, const CHAR* text) { return TextToAccel(entry, text); }

// The caller gets an array of its own, so editing it does not touch the list in force until it is
// handed to SvcSetAccelerators. Null means the service has no list; an empty list gives an empty
// copy.
uArray* SvcCopyAccelerators(osWinSvc* base) {
  uArray* list = Self(base)->accelList;
  if (!list) return nullptr;
  uArray* copy = NewArray(uArrayClassDesc(), PoolOf(base), kAccelListGrowth, sizeof(ACCEL), 0);
  if (!copy || list->numElems <= 0) return copy;
  copy = uArray::SetNumElements(copy, list->numElems);
  std::memcpy(uArray::GetElemPtr(copy, 0), uArray::GetElemPtr(list, 0), sizeof(ACCEL) * list->numElems);
  return copy;
}

// The service takes over the list: it releases it at the next call or in SvcRelease, so the caller
// must not release it too. The native table is rebuilt from the list's entries to keep the two in
// step.
void SvcSetAccelerators(osWinSvc* base, uArray* list) {
  osWinSvcFull* self = Self(base);
  ReleaseArray(self->accelList);
  self->accelList = list;
  // A table that came from the module's resource is not destroyed here; only one built by an
  // earlier call of this function is.
  if (self->accelTableOwned && self->accelTable) DestroyAcceleratorTable(self->accelTable);
  self->accelTable = 0;
  const INT32 n = list ? list->numElems : 0;
  self->accelTable =
      CreateAcceleratorTableA(n > 0 ? static_cast<ACCEL*>(uArray::GetElemPtr(list, 0)) : nullptr, n);
  self->accelTableOwned = TRUE;
}

uArray* SvcLoadAcceleratorList(osWinSvc* base, UINT32 id) {
  osWinSvcFull* self = Self(base);
  HACCEL table = LoadAcceleratorsA(self->moduleInstance, MAKEINTRESOURCEA(id));
  return table ? AccelListOf(self, table) : nullptr;
}

UINT32 SvcGetEventSerial(osWinSvc* base) { return Self(base)->eventSerial; }

INT32 SvcDeliverEvent(osWinSvc* base, frEventNode* window, frEvent* event) {
  return osWinSvcDeliverEvent(Self(base), window, event);
}

UINT32 SvcGetInstance(osWinSvc* self) { return self->moduleInstance; }
HWND SvcGetFrameWindow(osWinSvc* self) { return self->frameWindow; }

// --- Platform windows ---------------------------------------------------------

void RegisterOne(UINT32 instance, const CHAR* name, WNDPROC proc, UINT32 icon, UINT32 cursor, UINT32 brush,
                 const CHAR* menu, INT32 extra) {
  WNDCLASSA wc{};
  // Registration is asked for before each window is created, so a class already known to the
  // module is left as it is.
  if (GetClassInfoA(instance, name, &wc)) return;
  wc.style = kClassStyle;
  wc.lpfnWndProc = proc;
  wc.cbWndExtra = extra;
  wc.hInstance = instance;
  wc.hIcon = icon;
  wc.hCursor = cursor;
  wc.hbrBackground = brush;
  wc.lpszMenuName = menu;
  wc.lpszClassName = name;
  RegisterClassA(&wc);
}

// Attached views and child controls fall to the default: the first live in their parent's window,
// the second use a class named by the caller.
void RegisterClassOfKind(osWinSvcFull* self, INT32 kind) {
  const UINT32 m = self->moduleInstance;
  switch (kind) {
    case osKindFrame:
      RegisterOne(m, "MFRM", FrameWndProc, LoadIconA(m, MAKEINTRESOURCEA(kProgramIconId)),
                  LoadCursorA(0, IDC_ARROW), COLOR_APPWORKSPACE + 1, MAKEINTRESOURCEA(kFrameMenuId), 0);
      break;
    case osKindDocument:
      RegisterOne(m, "KemraDocument", DocumentWndProc, LoadIconA(m, MAKEINTRESOURCEA(kProgramIconId)), 0,
                  COLOR_BTNFACE + 1, nullptr, 0);
      break;
    case osKindFloating:
      RegisterOne(m, "KemraFloat", FloatWndProc, 0, 0, COLOR_BTNFACE + 1, nullptr, 0);
      break;
    case osKindModalDialog:
    case osKindModelessDialog:
      // DLGWINDOWEXTRA reserves the extra window bytes that Windows' default dialog procedure
      // keeps its state in; a class using that procedure needs them.
      RegisterOne(m, "KemraDialog", DialogWndProc, 0, 0, COLOR_BTNFACE + 1, nullptr, DLGWINDOWEXTRA);
      break;
    case osKindTip:
      RegisterOne(m, "KemraTip", TipWndProc, 0, 0, COLOR_INFOBK + 1, nullptr, 0);
      break;
    default:
      break;
  }
}

// Ties record and window both ways: the record holds the handle, and the window carries the
// record's low word as a property, which LiveRecordOf reads back. A failed creation passes 0 and
// leaves the record without a window.
void Bind(osPlatformWindow* record, HWND window) {
  record->window = window;
  if (window) SetPropA(window, MAKEINTATOM(g_windowAtoms.refToWindow), LowWord(record));
}

// A rectangle in frame client coordinates on the screen, in `out`.
const INT32* OnScreen(osWinSvcFull* self, const INT32* rect, INT32* out) {
  // Both corners are converted, so the size stays the same. Without a frame window the rectangle
  // is taken to be on the screen already.
  POINT a{rect[0], rect[1]};
  POINT b{rect[2], rect[3]};
  if (self->frameWindow) {
    ClientToScreen(self->frameWindow, &a);
    ClientToScreen(self->frameWindow, &b);
  }
  out[0] = a.x;
  out[1] = a.y;
  out[2] = b.x;
  out[3] = b.y;
  return out;
}

// Turns a wanted client rectangle into the outer rectangle for the given styles. The FALSE says
// the window has no menu bar, whose height would otherwise be added.
RECT Adjusted(const INT32* rect, UINT32 style, UINT32 exStyle) {
  RECT r{rect[0], rect[1], rect[2], rect[3]};
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  return r;
}

void CreateFrame(osWinSvcFull* self, osPlatformWindow* record, frWindow* owner, const INT32* rect,
                 const osWindowStyle& s, const CHAR* title) {
  const HWND frame = CreateWindowExA(s.exStyle, "MFRM", title, s.style, rect[0], rect[1], rect[2] - rect[0],
                                     rect[3] - rect[1], 0, 0, self->moduleInstance, self);
  // When the frame cannot be created, the service's frame fields stay as they were and the record
  // is returned without a window.
  if (!frame) return;
  Bind(record, frame);
  self->frameRecord = record;
  self->frameObject = owner;
  RECT area{};
  GetClientRect(frame, &area);
  // The second member is the command id of the first document window; Windows numbers later ones
  // upward from it, so the ids above it must stay free of other commands.
  CLIENTCREATESTRUCT ccs{0, kCmdWindowFirst};
  const HWND client = CreateWindowExA(
      0, "MDICLIENT", nullptr, WS_CHILD | WS_CLIPCHILDREN | WS_VSCROLL | WS_HSCROLL | MDIS_ALLCHILDSTYLES, 0,
      0, area.right, area.bottom, frame, kMdiClientId, self->moduleInstance, &ccs);
  self->mdiClient = client;
  if (client) {
    // The MDI client carries the frame's record, so looking up either window leads to the same
    // one. Service and record are attached before the window procedure is replaced, so that both
    // are in place when the new procedure starts to receive messages.
    SetPropA(client, MAKEINTATOM(g_windowAtoms.windowToService), LowWord(self));
    SetPropA(client, MAKEINTATOM(g_windowAtoms.refToWindow), LowWord(record));
    SetPropA(client, MAKEINTATOM(g_windowAtoms.prevWindowProc), SubclassWindow(client, MdiClientWndProc));
    ShowWindow(client, SW_SHOW);
  }
  if (wave* w = HostOf(self)->GetWave()) w->Ops()->Control(w, wcRetry, 0);
  SetTimer(frame, kFrameTimerId, kFrameTimerPeriod, nullptr);
}

// Makes the record first, links it with its owner, then creates whatever native window the kind
// calls for. The record is returned even when Windows refuses the window, so callers must be ready
// for a window of 0; only a lack of memory throws.
osPlatformWindow* SvcCreatePlatformWindow(osWinSvc* base, frWindow* owner, osPlatformWindow* parent,
                                          const INT32* rect, INT32 kind, UINT32 flags, const CHAR* title) {
  osWinSvcFull* self = Self(base);
  osPlatformWindow* record = NewPlatformWindow(PoolOf(self));
  if (!record) exTHROW(exErrOutOfMemory);
  record->kind = kind;
  record->owner = owner;
  record->flags = static_cast<UINT16>(flags);
  record->service = self;
  if (owner) owner->platformWindow = record;
  static const INT32 kNoRect[4] = {0, 0, 0, 0};
  if (!rect) rect = kNoRect;
  // The same styles serve to enlarge the rectangle and to create the window. If the two differed,
  // the client area would not come out at the size asked for.
  const osWindowStyle s = osWindowStyleOf(kind, flags, title);
  INT32 placed[4];
  RegisterClassOfKind(self, kind);
  const UINT32 m = self->moduleInstance;
  switch (kind) {
    case osKindAttached: {
      // An attached view has no window of its own but shares its parent's. Bind is not used,
      // because the window's property must go on naming the parent's record; only the scroll bars
      // carry this one.
      record->window = parent ? parent->window : 0;
      if (flags & osFlagVScroll)
        record->vScroll = CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | WS_CLIPSIBLINGS | SBS_VERT, 0,
                                          0, 0, 0, record->window, 0, m, nullptr);
      if (flags & osFlagHScroll)
        record->hScroll = CreateWindowExA(0, "SCROLLBAR", nullptr, WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 0, 0,
                                          record->window, 0, m, nullptr);
      for (HWND bar : {record->vScroll, record->hScroll})
        if (bar) SetPropA(bar, MAKEINTATOM(g_windowAtoms.refToWindow), LowWord(record));
      // The bars go where the record's SetBounds puts them, inside an
      // attached parent too.
      record->vtbl->SetBounds(record, rect);
      break;
    }
    case osKindDocument: {
      const RECT r = Adjusted(rect, s.style, s.exStyle);
      const HWND window = CreateMDIWindowA("KemraDocument", title, s.style, r.left, r.top, r.right - r.left,
                                           r.bottom - r.top, self->mdiClient, m, 0);
      Bind(record, window);
      if (window) {
        // Showing goes through the record's own Show, not straight to Windows, so that whatever
        // the record does on showing happens for a new document as well.
        if (flags & osFlagHidden)
          ShowWindow(window, SW_HIDE);
        else
          record->vtbl->Show(record, TRUE);
      }
      break;
    }
    case osKindFloating: {
      // Enlarged for the styles the window gets, its tool-window caption
      // among them, as SetBounds enlarges it later.
      const RECT r = Adjusted(OnScreen(self, rect, placed), s.style, s.exStyle);
      const HWND window =
          CreateWindowExA(s.exStyle, "KemraFloat", title, s.style, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, self->frameWindow, 0, m, nullptr);
      Bind(record, window);
      if (window) platform::SetCaptionInset(window, kPaletteTitleLeft);  // the title clear of the pin box
      if (window && !(flags & osFlagHidden)) ShowWindow(window, SW_SHOWNORMAL);
      break;
    }
    case osKindModalDialog:
    case osKindModelessDialog: {
      // The rectangle is used as given, without the move from frame to screen coordinates that
      // floating windows and tips get. The styles lack WS_VISIBLE and nothing here shows the
      // dialog, so it starts hidden.
      const RECT r = Adjusted(rect, s.style, s.exStyle);
      Bind(record, CreateWindowExA(s.exStyle, "KemraDialog", title, s.style, r.left, r.top, r.right - r.left,
                                   r.bottom - r.top, self->frameWindow, 0, m, nullptr));
      break;
    }
    case osKindFrame:
      CreateFrame(self, record, owner, rect, s, title);
      break;
    case osKindTip: {
      const RECT r = Adjusted(OnScreen(self, rect, placed), s.style, s.exStyle);
      const HWND window =
          CreateWindowExA(s.exStyle, "KemraTip", title, s.style, r.left, r.top, r.right - r.left,
                          r.bottom - r.top, self->frameWindow, 0, m, nullptr);
      Bind(record, window);
      // The message loop reads tipWindow and starts no further tip while it is set.
      self->tipWindow = window;
      // SW_SHOWNA shows the tip without activating it, so the keyboard focus stays where the user
      // is working.
      if (window && !(flags & osFlagHidden)) ShowWindow(window, SW_SHOWNA);
      break;
    }
    default:
      break;
  }
  return record;
}

// Gives a record to a window created elsewhere. The window gets no property, so a lookup by window
// handle does not find this record; it is reached through its owner.
osPlatformWindow* SvcWrapNativeWindow(osWinSvc* base, frWindow* owner, HWND window) {
  osPlatformWindow* record = NewPlatformWindow(PoolOf(base));
  if (!record) exTHROW(exErrOutOfMemory);
  record->owner = owner;
  if (owner) owner->platformWindow = record;
  record->window = window;
  return record;
}

osPlatformWindow* SvcCreateChildControl(osWinSvc* base, frWindow* owner, frWindow* parent, const INT32* rect,
                                        const CHAR* title, const CHAR* className, UINT32 style) {
  osWinSvcFull* self = Self(base);
  osPlatformWindow* record = NewPlatformWindow(PoolOf(self));
  if (!record) exTHROW(exErrOutOfMemory);
  record->kind = osKindControl;
  record->owner = owner;
  record->service = self;
  if (owner) owner->platformWindow = record;
  osPlatformWindow* parentRecord = parent ? parent->platformWindow.get() : nullptr;
  const HWND parentWindow = parentRecord ? parentRecord->window : 0;
  // The comparison is exact and minds case: "EDIT" gets the sunken edge, "Edit" does not.
  const bool clientEdge =
      className && (std::strcmp(className, "EDIT") == 0 || std::strcmp(className, "LISTBOX") == 0);
  static const INT32 kNoRect[4] = {0, 0, 0, 0};
  if (!rect) rect = kNoRect;
  const HWND control = CreateWindowExA(
      clientEdge ? WS_EX_CLIENTEDGE : 0, className, title, style | WS_CHILD | WS_CLIPSIBLINGS, rect[0],
      rect[1], rect[2] - rect[0], rect[3] - rect[1], parentWindow, 0, self->moduleInstance, nullptr);
  Bind(record, control);
  // A control that could not be created still yields its record, linked to the owner but with no
  // window; the steps below all need a real one.
  if (!control) return record;
  // Inside an attached parent the control lies where SetBounds puts it.
  record->vtbl->SetBounds(record, rect);
  // The control takes its parent's font, so that text in one window matches, and the default font
  // when the parent has none or there is no parent window.
  HFONT font = osWinSvcGetWindowFont(self, parentWindow);
  if (!font) font = osWinSvcGetDefaultFont(self);
  SendMessageA(control, WM_SETFONT, font, 0);
  // The procedure is replaced last, so the messages sent while creating the control and setting
  // its font go to the class's own procedure. The earlier procedure is kept in the record for
  // passing messages on.
  record->previousProc = SubclassWindow(control, ControlWndProc);
  ShowWindow(control, SW_SHOW);
  return record;
}

// --- The loop ---------------------------------------------------------------------

// The record of a window of the live service, null for none.
osPlatformWindow* LiveRecordOf(HWND window) {
  if (!window) return nullptr;
  // The property is a word anyone may set: it counts only when it names a
  // record of the live service (heap words are always readable).
  auto* record = FromLowWord<osPlatformWindow>(GetPropA(window, MAKEINTATOM(g_windowAtoms.refToWindow)));
  // Both the first and the last byte of the supposed record must lie in the heap before any field
  // is read; the table and service checks that follow read from it.
  if (!record || !g_service || !InHeapSegments(record) ||
      !InHeapSegments(reinterpret_cast<UINT8*>(record + 1) - 1))
    return nullptr;
  if (record->vtbl.get() != osPlatformWindow::Methods() || record->service.get() != g_service) return nullptr;
  return record;
}

frWindow* OwnerOfWindow(HWND window) {
  osPlatformWindow* record = LiveRecordOf(window);
  return record ? record->owner.get() : nullptr;
}

// The high bit means the key is down now. The low bit, which may report an earlier press, is
// masked out.
bool KeyDown(INT32 key) { return (GetAsyncKeyState(key) & 0x8000) != 0; }

// Accelerator translation of one message; true when a translation took it.
bool TranslateAccelerators(osWinSvcFull* self, MSG* msg) {
  if (msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN) {
    // In an edit field, plain keys such as Del or a letter belong to the text, so they skip the
    // accelerators. With Ctrl or Alt held they are tried, provided the frame is enabled.
    frWindow* focus = OwnerOfWindow(GetFocus());
    if (focus && focus->GetTag() == kTagEdit) {
      const bool modifier = KeyDown(VK_CONTROL) || KeyDown(VK_MENU);
      if (!(IsWindowEnabled(self->frameWindow) && modifier)) return false;
    }
  }
  // MDI keys such as Ctrl+F4 and Ctrl+F6 are tried before the tool's own table, so an entry there
  // for the same keys would not be reached while MDI takes them.
  if (self->mdiClient && TranslateMDISysAccel(self->mdiClient, msg)) return true;
  return self->accelTable && self->frameWindow &&
         TranslateAcceleratorA(self->frameWindow, self->accelTable, msg);
}

// Handles messages until the queue is empty, then returns to its caller instead of running for the
// program's life. Errors noted in pendingCode along the way are thrown at the end, once the queue
// is drained.
void SvcRunMessageLoop(osWinSvc* base, BOOL waitForFirst) {
  osWinSvcFull* self = Self(base);
  self->pendingCode = exErrNone;
  self->pendingMessage[0] = 0;
  spInstance* host = HostOf(self);
  if (osSupSvc* sup = host->GetOsSup()) sup->Ops()->ReadKeyState(sup);
  if (!self->commandLineDone && self->frameObject) {
    // Set before the work, so that a loop started while the command line's files are being opened
    // does not open them again.
    self->commandLineDone = TRUE;
    osWinSvcProcessCommandLine(self);
  }
  MSG msg{};
  bool wait = waitForFirst != FALSE;
  for (;;) {
    // Waits for the first message when asked, then takes what is queued;
    // the tool ends through its Exit command: WM_QUIT is dropped.
    if (wait) {
      wait = false;
      // A result of 0 means WM_QUIT. It is dropped, and since wait is already false the loop goes
      // on with what is queued.
      if (GetMessageA(&msg, 0, 0, 0) == 0) continue;
    } else if (!PeekMessageA(&msg, 0, 0, 0, PM_REMOVE)) {
      break;
    } else if (msg.message == WM_QUIT) {
      continue;
    }
    if (self->appActive) {
      // VK_CANCEL is Ctrl+Break. The key message has been taken off the queue and is not
      // dispatched; the error leaves through SvcRunNested, which passes it on.
      if (self->nestedLoop && msg.message == WM_KEYDOWN && msg.wParam == VK_CANCEL) {
        self->nestedLoop = FALSE;
        exSetErrorMessage("");
        exThrow(exErrCancelled, exNoWhere);
        return;
      }
      osWinSvcTrackMouseRest(self, &msg);
    }
    // Only key and character messages (WM_KEYDOWN to WM_SYSDEADCHAR) are
    // anything to the translations, so the others skip them.
    if (msg.message >= WM_KEYDOWN && msg.message <= kLastKeyMessage) {
      // A key taken by an accelerator must go no further: translating and dispatching it too would
      // also type it into the focus window.
      if (TranslateAccelerators(self, &msg)) continue;
      TranslateMessage(&msg);
    }
    DispatchMessageA(&msg);
  }
  if (self->pendingCode != exErrNone) {
    // Code and field are separated before the throw. The throw may not come back here, and a code
    // left behind would belong to an error already reported.
    const INT32 code = self->pendingCode;
    self->pendingCode = exErrNone;
    exSetErrorMessage(self->pendingMessage);
    static const exWhere kLoop{1, "osWinSvc"};
    exThrow(code, &kLoop);
    return;
  }
  // Reached only when the queue is empty and nothing is pending, so a tip comes up in idle time,
  // with the application active and no other tip showing.
  if (self->appActive && !self->nestedLoop && !self->tipWindow) osWinSvcSendTipIfRested(self);
}

// --- Release ------------------------------------------------------------------------

UINT32 SvcRelease(spService* base) {
  auto* self = static_cast<osWinSvcFull*>(base);
  // A count of 1 means this call gives up the last reference. The clean-up must come before the
  // base release, which may free the service's memory.
  if (self->refCount == 1) {
    for (ATOM* atom : {&g_windowAtoms.refToWindow, &g_windowAtoms.myFont}) {
      if (*atom) GlobalDeleteAtom(*atom);
      *atom = 0;
    }
    if (self->accelTableOwned && self->accelTable) DestroyAcceleratorTable(self->accelTable);
    self->accelTable = 0;
    ReleaseArray(self->accelList);
    self->accelList = nullptr;
    FreeHandedOverLine(self->commandLine);
    self->commandLine = nullptr;
    // From here on LiveRecordOf recognises no record, so messages still arriving for leftover
    // windows find no owner. A newer service that has taken the place is left alone.
    if (g_service == self) g_service = nullptr;
  }
  return spService::Release(base);
}

const osWinSvcMethodsFull* SvcMethods() {
  // Built once, on first use, and shared by all services. Its address also serves as the mark of
  // this implementation, which OsWinSvcOf compares against.
  static const osWinSvcMethodsFull* table = [] {
    osWinSvcMethodsFull m{};
    // The base methods go in first, so that the Release set next replaces the inherited one;
    // SvcRelease calls the base version itself when it is done.
    static_cast<spServiceMethods&>(m) = spService::BaseMethods();
    m.Release = SvcRelease;
    m.CreatePlatformWindow = SvcCreatePlatformWindow;
    m.WrapNativeWindow = SvcWrapNativeWindow;
    m.RunMessageLoop = SvcRunMessageLoop;
    m.FillRecord = SvcFillRecord;
    m.CreatePortForDC = SvcCreatePortForDC;
    m.IsInForeground = SvcIsInForeground;
    m.CreateChildControl = SvcCreateChildControl;
    m.GetFocusPlatformWindow = SvcGetFocusPlatformWindow;
    m.GetScrollBarSizes = SvcGetScrollBarSizes;
    m.RunNested = SvcRunNested;
    m.FindWindowAt = SvcFindWindowAt;
    m.HasSwitch = SvcHasSwitch;
    m.MovedBeyondClick = SvcMovedBeyondClick;
    m.GetEventScreenPoint = SvcGetEventScreenPoint;
    m.GetLastMousePoint = SvcGetLastMousePoint;
    m.EnumMenuItems = osWinSvcEnumMenuItems;
    m.AccelToText = SvcAccelToText;
    m.TextToAccel = SvcTextToAccel;
    m.CopyAccelerators = SvcCopyAccelerators;
    m.SetAccelerators = SvcSetAccelerators;
    m.LoadAcceleratorList = SvcLoadAcceleratorList;
    m.GetEventSerial = SvcGetEventSerial;
    m.DeliverEvent = SvcDeliverEvent;
    m.GetInstance = SvcGetInstance;
    m.GetFrameWindow = SvcGetFrameWindow;
    osPlatformWindowServiceSlots(&m);
    return MakeStaticTable(m);
  }();
  return table;
}

// Init: the accelerator list from resource 136 (the table belongs to the
// resource), event serial 0, application active.
void SvcInit(osWinSvcFull* self) {
  // moduleInstance must be set beforehand. When the module has no such resource, table and list
  // are both null, which is what osWinSvcBind tests for to try again.
  self->accelTable = LoadAcceleratorsA(self->moduleInstance, MAKEINTRESOURCEA(kAcceleratorsId));
  self->accelList = AccelListOf(self, self->accelTable);
  self->accelTableOwned = FALSE;
  self->eventSerial = 0;
  self->appActive = TRUE;
}

}  // namespace

// --- Outside the table ------------------------------------------------------------

UINT32 SubclassWindow(HWND window, WNDPROC proc) {
  const auto previous = static_cast<UINT32>(GetWindowLongA(window, GWL_WNDPROC));
  SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(proc));
  return previous;
}

// The saved value may be a handle and not a plain address, so it has to go through CallWindowProcA
// and must not be called directly. With nothing saved, the message gets Windows' default handling.
LRESULT CallPreviousProc(UINT32 previous, HWND window, UINT32 message, WPARAM wParam, LPARAM lParam) {
  if (!previous) return DefWindowProcA(window, message, wParam, lParam);
  return CallWindowProcA(reinterpret_cast<WNDPROC>(static_cast<uintptr_t>(previous)), window, message, wParam,
                         lParam);
}

// Virtual-key codes and their names, read in both directions: AccelToText looks up the code,
// TextToAccel the exact name. Codes and names must each stay unique, because the first match wins.
const osKeyName kKeyNames[kKeyNameCount] = {
    {0x08, "Back"},    {0x09, "Tab"},     {0x0C, "Clear"},   {0x0D, "Enter"},   {0x14, "Capital"},
    {0x1B, "Esc"},     {0x20, "Space"},   {0x21, "PdUp"},    {0x22, "PgDn"},    {0x23, "End"},
    {0x24, "Home"},    {0x2D, "Ins"},     {0x2E, "Del"},     {0x60, "NumPad0"}, {0x61, "NumPad1"},
    {0x62, "NumPad2"}, {0x63, "NumPad3"}, {0x64, "NumPad4"}, {0x65, "NumPad5"}, {0x66, "NumPad6"},
    {0x67, "NumPad7"}, {0x68, "NumPad8"}, {0x69, "NumPad9"}, {0x6A, "*"},       {0x6B, "+"},
    {0x6D, "-"},       {0x6E, "."},       {0x6F, "/"},       {0x70, "F1"},      {0x71, "F2"},
    {0x72, "F3"},      {0x73, "F4"},      {0x74, "F5"},      {0x75, "F6"},      {0x76, "F7"},
    {0x77, "F8"},      {0x78, "F9"},      {0x79, "F10"},     {0x7A, "F11"},     {0x7B, "F12"},
};

// The buffer's size is not checked. The longest text is "Ctrl+Alt+Shift+" with a seven-letter name
// such as "NumPad0": 15 + 7 characters and the NUL, so the caller needs at least 23 bytes.
void AccelToText(const ACCEL* entry, CHAR* text) {
  if (!text) return;
  text[0] = 0;
  if (!entry) return;
  if (entry->fVirt & FCONTROL) std::strcat(text, "Ctrl+");
  if (entry->fVirt & FALT) std::strcat(text, "Alt+");
  if (entry->fVirt & FSHIFT) std::strcat(text, "Shift+");
  const UINT16 key = entry->key;
  // The virtual-key codes of digits and capital letters equal their character codes, so these can
  // be written straight out and need no place in the name table.
  const bool plain = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z');
  if (plain || !(entry->fVirt & FVIRTKEY)) {
    const size_t n = std::strlen(text);
    text[n] = static_cast<CHAR>(key);
    text[n + 1] = 0;
    return;
  }
  // A virtual key without a name leaves only the prefixes in the text, such as "Ctrl+", or an
  // empty text.
  for (const osKeyName& k : kKeyNames)
    if (k.key == key) {
      std::strcat(text, k.name);
      return;
    }
}

// A name not in the table, or a single character that is neither a digit,
// a capital letter nor a one-character key name, answers false (no
// accelerator).
BOOL TextToAccel(ACCEL* entry, const CHAR* text) {
  if (!entry) return FALSE;
  // The whole entry is cleared, its command id included, so the caller fills in the command
  // afterwards. After a false answer the entry may still hold prefix flags.
  std::memset(entry, 0, sizeof *entry);
  if (!text) return FALSE;
  struct Prefix {
    const CHAR* text;
    UINT8 flag;
  };
  static const Prefix kPrefixes[] = {{"Ctrl+", FCONTROL}, {"Alt+", FALT}, {"Shift+", FSHIFT}};
  // Passes repeat until one finds no prefix, so the order is free. "Shift+Ctrl+F5" loses "Shift+"
  // in the first pass and "Ctrl+" in the second; the third finds nothing and leaves "F5".
  for (bool more = true; more;) {
    more = false;
    for (const Prefix& p : kPrefixes) {
      const size_t n = std::strlen(p.text);
      if (std::strncmp(text, p.text, n) == 0) {
        entry->fVirt |= p.flag;
        text += n;
        more = true;
      }
    }
  }
  const size_t rest = std::strlen(text);
  if (rest == 1 && ((text[0] >= '0' && text[0] <= '9') || (text[0] >= 'A' && text[0] <= 'Z'))) {
    entry->key = static_cast<UINT8>(text[0]);
    return TRUE;
  }
  // Names of one character ("*", "+", "-", ".", "/") are looked up too, so
  // that every text AccelToText writes reads back.
  if (rest >= 1) {
    // "Ctrl++" shows why single characters come here: with the prefix gone, "+" remains and is
    // found as key 0x6B. The match is exact, so "f5" or "Escape" is refused.
    for (const osKeyName& k : kKeyNames)
      if (std::strcmp(k.name, text) == 0) {
        entry->key = k.key;
        entry->fVirt |= FVIRTKEY;
        return TRUE;
      }
  }
  return FALSE;
}

// Works from its arguments alone and creates nothing, so the same kind, flags and title give the
// same styles each time. A kind not listed, such as an attached view, gets none.
osWindowStyle osWindowStyleOf(INT32 kind, UINT32 flags, const CHAR* title) {
  const bool about = title && std::strcmp(title, "About") == 0;
  UINT32 style = 0;
  UINT32 ex = 0;
  switch (kind) {
    case osKindControl:
      style = WS_CHILD | WS_CLIPSIBLINGS;
      break;
    case osKindDocument:
      if (flags & osFlagResizable) {
        style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
        if (flags & osFlagVScroll) style |= WS_VSCROLL;
        if (flags & osFlagHScroll) style |= WS_HSCROLL;
      } else {
        style = WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
      }
      ex = WS_EX_MDICHILD;
      break;
    case osKindFloating:
      style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION;
      if (flags & osFlagResizable) style |= WS_THICKFRAME;
      if (flags & osFlagSysMenu) style |= WS_SYSMENU;
      if (flags & osFlagVScroll) style |= WS_VSCROLL;
      if (flags & osFlagHScroll) style |= WS_HSCROLL;
      ex = WS_EX_TOOLWINDOW | WS_EX_ACCEPTFILES;
      break;
    case osKindModalDialog:
    case osKindModelessDialog:
      // The modeless "About" window is a bare bordered popup: the early break skips the resize and
      // system-menu flags, which therefore have no effect on it.
      if (about && kind == osKindModelessDialog) {
        style = WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER | kDs3dLook;
        break;
      }
      style = (flags & osFlagResizable) ? WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW
                                        : WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION;
      style |= kDs3dLook;
      if (flags & osFlagSysMenu) style |= WS_SYSMENU;
      // The modal form keeps its caption but loses WS_CLIPCHILDREN, so its own painting also
      // covers the area under its child windows.
      if (about) style &= ~WS_CLIPCHILDREN;
      break;
    case osKindFrame:
      style = WS_VISIBLE | WS_CLIPCHILDREN | WS_OVERLAPPEDWINDOW;
      ex = WS_EX_ACCEPTFILES;
      break;
    case osKindTip:
      style = WS_POPUP | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_BORDER;
      break;
    default:
      break;
  }
  return osWindowStyle{style, ex};
}

// Answers 0 with the service in out, or 1 with out null when the service cannot be allocated.
INT32 CreateOsWinSvc(spInstance* host, void** out) {
  *out = nullptr;
  auto* self = static_cast<osWinSvcFull*>(NewService(host, sizeof(osWinSvcFull), SvcMethods()));
  if (!self) return 1;
  // Clears only what lies beyond the spService part, which NewService has already filled in;
  // clearing from the start would wipe the method table and the reference count.
  std::memset(reinterpret_cast<UINT8*>(self) + sizeof(spService), 0,
              sizeof(osWinSvcFull) - sizeof(spService));
  // Comes before SvcInit, which loads the accelerators from this module.
  self->moduleInstance = LowWord(host->GetAppInstance());
  SvcInit(self);
  g_service = self;
  *out = self;
  return 0;
}

osWinSvcFull* OsWinSvcOf(spInstance* host) {
  osWinSvc* s = host ? host->GetOsWin() : nullptr;
  // Comparing the method table proves that the host's service is this implementation before the
  // cast; another kind of service, or no host, gives null.
  return s && s->vtbl.get() == SvcMethods() ? static_cast<osWinSvcFull*>(s) : nullptr;
}

osWinSvcFull* osWinSvcLive() { return g_service; }

// Takes over commandLine: the service frees it when another replaces it and on its last release.
// Passing the line already held is allowed and does not free it.
void osWinSvcBind(osWinSvcFull* self, UINT32 module, CHAR* commandLine) {
  self->moduleInstance = module;
  if (self->commandLine.get() != commandLine) FreeHandedOverLine(self->commandLine);
  self->commandLine = commandLine;
  // The accelerators come from the program's module, known only now.
  if (!self->accelTable) {
    // The list is released first because SvcInit overwrites the pointer. SvcInit also sets the
    // event serial back to 0 and marks the application active.
    ReleaseArray(self->accelList);
    SvcInit(self);
  }
}

frWindow* osWinSvcOwnerOf(HWND window) { return OwnerOfWindow(window); }

// Stricter than LiveRecordOf: a record whose owner is gone counts as none, so callers can use the
// owner of what they get.
osPlatformWindow* osWinSvcRecordOf(HWND window) {
  osPlatformWindow* record = LiveRecordOf(window);
  return record && record->owner.get() ? record : nullptr;
}

void osWinSvcProcessCommandLine(osWinSvcFull* self) {
  CHAR* line = self->commandLine;
  if (!line) return;
  const CommandLineItems items = SplitCommandLine(line);
  // A setting is split in place: "name=value" becomes "name", NUL, "value" in the service's own
  // line, and the handler gets the whole through one pointer and a length. The stored line then
  // ends at the name for later readers.
  if (items.isSetting) {
    // The first '=' becomes the NUL between name and value.
    *std::strchr(line, '=') = 0;
    const osWinSvcAppAccess& access = osWinSvcAppAccessInForce();
    if (access.toolMessage) access.toolMessage(kToolKindSetting, items.settingLength, line, 0);
    return;
  }
  // Without a file service, with an overlong path or when the full path cannot be made, the item's
  // own text is used, cut to the buffer if need be.
  fiSys* files = HostOf(self)->GetFiSys();
  for (const std::string& item : items.paths) {
    CHAR path[fiMaxPath + 4] = {};
    if (item.size() > fiMaxPath || !files || files->Ops()->GetFullPath(files, item.c_str(), path) <= 0)
      std::snprintf(path, sizeof path, "%s", item.c_str());
    osWinSvcPostEvent(self, frOPENDOCUMENT, LowWord(path), nullptr);
  }
}

LRESULT osWinSvcOnCopyData(osWinSvcFull* self, WPARAM sender, const COPYDATASTRUCT* data) {
  // Another process's message: its kind must be a 32-bit code and its data
  // present when it has a length.
  if (!data || data->dwData > 0xFFFFFFFFu || (data->cbData && !data->lpData)) return 0;
  // The sender's data is valid only while this message is handled, so the line is copied. The old
  // line is freed only once the copy exists; a failed copy leaves it in force and answers 0.
  if (data->dwData == kToolKindCommandLine) {
    CHAR* copy = CopyHandedOverLine(data->lpData, data->cbData);
    if (!copy) return 0;
    FreeHandedOverLine(self->commandLine);
    self->commandLine = copy;
    osWinSvcProcessCommandLine(self);
    return 1;
  }
  // Every other kind goes to the tool's own handler with the sending window's handle. The sender
  // gets 1 only when the handler accepted the message, and 0 when it refused or none is installed.
  const osWinSvcAppAccess& access = osWinSvcAppAccessInForce();
  if (!access.toolMessage) return 0;
  return access.toolMessage(static_cast<UINT32>(data->dwData), data->cbData,
                            static_cast<const CHAR*>(data->lpData), static_cast<UINT32>(sender))
             ? 1
             : 0;
}
