// The window-system service's operations over records: the activation
// stack, finding a window by class, keeping rectangles inside the frame,
// the frame's menu bar, the work area and fonts.
#include "revuriz/osPlatformWindow.h"

#include <cstring>

#include "platform/win/Atoms.h"
#include "revuriz/WindowAtoms.h"
#include "revuriz/frWindow.h"
#include "revuriz/osWinSvc.h"

namespace {

// The frame object's access, installed by its class.
const osFrameAccess* g_frameAccess = nullptr;
// The one default font, made on first use and kept for the program's life.
HFONT g_osDefaultFont = 0;

// An unchecked downcast: every service passed to these functions must really be an osWinSvcFull.
osWinSvcFull* Full(osWinSvc* s) { return static_cast<osWinSvcFull*>(s); }

}  // namespace

void osSetFrameAccess(const osFrameAccess* access) { g_frameAccess = access; }

BOOL osWinSvcKeepInFrame(osWinSvc*, INT32*) { return FALSE; }

void osWinSvcRemoveActivation(osWinSvc* base, osPlatformWindow* record) {
  osWinSvcFull* self = Full(base);
  INT32 out = 0;
  // Closes the gap in place and keeps the order of the rest; out never passes i, so no unread
  // entry is overwritten. Removing B from A, B, C leaves A, C with a count of 2, and the loop
  // below clears the third slot.
  for (INT32 i = 0; i < self->activationCount; ++i)
    if (self->activation[i].get() != record) self->activation[out++] = self->activation[i];
  for (INT32 i = out; i < self->activationCount; ++i) self->activation[i] = nullptr;
  self->activationCount = out;
}

void osWinSvcPushActivation(osWinSvc* base, osPlatformWindow* record) {
  osWinSvcFull* self = Full(base);
  if (!record) return;
  // Removing first keeps a record in the stack at most once, and makes room so that pushing a
  // record again never evicts another.
  osWinSvcRemoveActivation(self, record);
  if (self->activationCount == kActivationDepth) {
    // A full stack drops its oldest entry, at index 0; the newest is last.
    std::memmove(&self->activation[0], &self->activation[1], sizeof(self->activation[0]) * (kActivationDepth - 1));
    --self->activationCount;
  }
  self->activation[self->activationCount++] = record;
}

void osWinSvcClearActivation(osWinSvc* base) { Full(base)->activationCount = 0; }

frWindow* osWinSvcFindWindowByTag(osWinSvc*, UINT32) { return nullptr; }

BOOL osWinSvcRemoveMenuItem(osWinSvc*, UINT32) { return FALSE; }
BOOL osWinSvcEnumMenuItems(osWinSvc*, INT32, osMenuItemVisitor, void*) { return FALSE; }
void osWinSvcSetMenuBitmaps(osWinSvc*, HMENU) {}

void osWinSvcGetWorkArea(osWinSvc*, INT32* rect) {
  if (rect) std::memset(rect, 0, 4 * sizeof(INT32));
}

void osWinSvcSetWindowFont(osWinSvc*, HWND window, HFONT font) {
  // Only remembers the font as a window property; the window gets no WM_SETFONT. GetWindowFont
  // reads it back.
  if (window) SetPropA(window, MAKEINTATOM(g_windowAtoms.myFont), font);
}

HFONT osWinSvcGetWindowFont(osWinSvc*, HWND window) {
  if (!window) return 0;
  // The window's own answer comes first; the property serves windows that return no font for the
  // message.
  if (HFONT font = static_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0))) return font;
  return GetPropA(window, MAKEINTATOM(g_windowAtoms.myFont));
}

void osWinSvcGetFontMetrics(osWinSvc*, HFONT font, INT32* averageWidth, INT32* height) {
  HDC dc = GetDC(0);
  // Metrics are those of the font selected in a device context, so the screen's is borrowed. The
  // old font goes back before the release.
  HGDIOBJ old = SelectObject(dc, font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(0, dc);
  if (averageWidth) *averageWidth = tm.tmAveCharWidth;
  if (height) *height = tm.tmHeight;
}

HFONT osWinSvcGetDefaultFont(osWinSvc*) {
  if (!g_osDefaultFont)
    g_osDefaultFont =
        CreateFontA(16, 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, 0, "MS Sans Serif");
  // Shared by all callers, who must not delete it.
  return g_osDefaultFont;
}

HFONT osWinSvcCreateFontFace(osWinSvc*, const CHAR* face, INT32 points) {
  HDC dc = GetDC(0);
  // Converts points to pixels; a negative height asks for character height rather than cell
  // height. 12 points at 96 dpi give -16. Unlike the default font, each call makes a new font.
  const INT32 height = -(points * GetDeviceCaps(dc, LOGPIXELSY)) / 72;
  ReleaseDC(0, dc);
  return CreateFontA(height, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS,
                     CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, face);
}

void osPlatformWindowServiceSlots(osWinSvcMethodsFull* m) {
  m->KeepInFrame = osWinSvcKeepInFrame;
  m->PushActivation = osWinSvcPushActivation;
  m->RemoveActivation = osWinSvcRemoveActivation;
  m->ClearActivation = osWinSvcClearActivation;
  m->RemoveMenuItem = osWinSvcRemoveMenuItem;
  m->FindWindowByTag = osWinSvcFindWindowByTag;
  m->GetWorkArea = osWinSvcGetWorkArea;
  m->SetWindowFont = osWinSvcSetWindowFont;
  m->GetFontMetrics = osWinSvcGetFontMetrics;
  m->GetWindowFont = osWinSvcGetWindowFont;
  m->GetDefaultFont = osWinSvcGetDefaultFont;
  m->CreateFontFace = osWinSvcCreateFontFace;
  m->SetMenuBitmaps = osWinSvcSetMenuBitmaps;
}
