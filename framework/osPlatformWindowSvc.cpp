// The window-system service's operations over records: the activation
// stack, finding a window by class, keeping rectangles inside the frame,
// the frame's menu bar, the work area and fonts.
#include <cstdio>
#include <cstring>

#include "framework/WindowAtoms.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osPlatformWindowOwner.h"
#include "framework/osWinSvc.h"
#include "platform/win/Atoms.h"
#include "platform/win/Input.h"
#include "platform/win/WindowPlace.h"

namespace {

// The one default font, made on first use and kept for the program's life.
HFONT g_osDefaultFont = 0;

osWinSvcFull* Full(osWinSvc* s) { return static_cast<osWinSvcFull*>(s); }

// Every occurrence of the record leaves the stack, which closes up.
void DropFromActivation(osWinSvcFull* self, osPlatformWindow* record) {
  INT32 out = 0;
  for (INT32 i = 0; i < self->activationCount; ++i)
    if (self->activation[i].get() != record) self->activation[out++] = self->activation[i];
  for (INT32 i = out; i < self->activationCount; ++i) self->activation[i] = nullptr;
  self->activationCount = out;
}

}  // namespace

// Moves the whole rectangle so that its top stays between 20 below the top
// and 5 above the bottom of the frame's client area, its left between 5 in
// (when it was left of it) and 50 before the right edge, and its height
// within the client height less 10.
BOOL osWinSvcKeepInFrame(osWinSvc* base, INT32* rect) {
  osWinSvcFull* self = Full(base);
  if (!rect) return FALSE;
  RECT c{};
  GetClientRect(self->frameWindow, &c);
  const INT32 before[4] = {rect[0], rect[1], rect[2], rect[3]};
  auto shift = [rect](INT32 dx, INT32 dy) {
    rect[0] += dx;
    rect[2] += dx;
    rect[1] += dy;
    rect[3] += dy;
  };
  if (rect[1] < c.top + 20)
    shift(0, c.top + 20 - rect[1]);
  else if (rect[1] > c.bottom - 5)
    shift(0, c.bottom - 5 - rect[1]);
  if (rect[0] < c.left)
    shift(c.left + 5 - rect[0], 0);
  else if (rect[0] > c.right - 50)
    shift(c.right - 50 - rect[0], 0);
  const INT32 room = (c.bottom - c.top) - 10;
  if (rect[3] - rect[1] > room) rect[3] = rect[1] + room;
  return std::memcmp(before, rect, sizeof before) != 0 ? TRUE : FALSE;
}

// A record already in the stack moves to the newest place; a full stack lets
// its oldest entry go.
void osWinSvcPushActivation(osWinSvc* base, osPlatformWindow* record) {
  osWinSvcFull* self = Full(base);
  if (!record) return;
  DropFromActivation(self, record);
  if (self->activationCount >= kActivationDepth) {
    std::memmove(static_cast<void*>(&self->activation[0]), &self->activation[1],
                 sizeof(self->activation[0]) * (kActivationDepth - 1));
    self->activationCount = kActivationDepth - 1;
  }
  self->activation[self->activationCount++] = record;
}

// A closing window hands the activation to the window used before it, or to
// the frame when none is left. Tips never take part; the frame's own record
// only makes the service forget the frame.
void osWinSvcRemoveActivation(osWinSvc* base, osPlatformWindow* record) {
  osWinSvcFull* self = Full(base);
  if (!record) return;
  const bool wasNewest = self->activationCount > 0 && self->activation[self->activationCount - 1] == record;
  // The record leaves the stack whatever follows (a tip, the frame's own
  // record, or any record while the tool shuts down without a frame
  // object), so that no entry outlives its record.
  DropFromActivation(self, record);
  if (record->kind == osKindTip) return;
  if (record == self->frameRecord.get()) {
    self->frameRecord = nullptr;
    self->frameObject = nullptr;
    return;
  }
  frWindow* frame = self->frameObject;
  if (!frame) return;
  frWindow* owner = record->owner;
  if (owner && self->dropTarget.get() == owner) self->dropTarget = nullptr;
  if (owner && self->dragSource.get() == owner) self->dragSource = nullptr;
  // A top-level window closing that was neither the one used last nor the
  // active one leaves the activation where it is while another window has
  // it: a splash ending at the user's first key in the frame must not send
  // the next keys to a palette.
  const HWND own = record->window;
  const HWND active = GetActiveWindow();
  if (!wasNewest && active && own && active != own && IsWindow(own) && GetAncestor(own, GA_ROOT) == own)
    return;
  frWindow* next = frame;
  if (self->activationCount > 0) {
    osPlatformWindow* newest = self->activation[self->activationCount - 1];
    next = newest->owner;
  }
  if (next) osOwnerActivate(next);
}

void osWinSvcClearActivation(osWinSvc* base) { Full(base)->activationCount = 0; }

frWindow* osWinSvcFindWindowByTag(osWinSvc* base, UINT32 tag) {
  osWinSvcFull* self = Full(base);
  for (INT32 i = self->activationCount - 1; i >= 0; --i) {
    osPlatformWindow* r = self->activation[i];
    frWindow* owner = r ? r->owner.get() : nullptr;
    if (owner && osOwnerIsKindOf(owner, tag)) return owner;
  }
  if (frWindow* frame = self->frameObject) return osOwnerFirstChildOfKind(frame, tag);
  return nullptr;
}

// --- The frame's menu bar ----------------------------------------------------

namespace {

constexpr INT32 kMenuTitleChars = 64;
constexpr INT32 kMenuPathBytes = 256;

// Deletes the first item with the id, searching from the last item to the
// first and into each sub-menu met on the way.
bool RemoveFromMenu(HMENU menu, UINT32 id) {
  for (INT32 i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      if (RemoveFromMenu(sub, id)) return true;
    } else if (GetMenuItemID(menu, i) == id) {
      DeleteMenu(menu, static_cast<UINT32>(i), MF_BYPOSITION);
      return true;
    }
  }
  return false;
}

// Visits the menu's items first to last; false when a callback stopped it.
bool WalkMenu(HMENU menu, const CHAR* path, osMenuItemVisitor callback, void* data) {
  const INT32 count = GetMenuItemCount(menu);
  for (INT32 i = 0; i < count; ++i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      CHAR title[kMenuTitleChars + 1] = {};
      GetMenuStringA(menu, static_cast<UINT32>(i), title, sizeof title, MF_BYPOSITION);
      CHAR extended[kMenuPathBytes];
      std::snprintf(extended, sizeof extended, "%s%s%s", path, path[0] ? ">" : "", title);
      if (!WalkMenu(sub, extended, callback, data)) return false;
      continue;
    }
    if (GetMenuState(menu, static_cast<UINT32>(i), MF_BYPOSITION) & MF_SEPARATOR) continue;
    frMenuItem item(menu, i + 1);
    if (!callback(&item, path, data)) return false;
  }
  return true;
}

// Each command item n gets bitmap resource n mod 1000 + 1000 as both its
// checked and unchecked mark, from the last item to the first.
void BitmapsForMenu(UINT32 module, HMENU menu) {
  for (INT32 i = GetMenuItemCount(menu) - 1; i >= 0; --i) {
    if (HMENU sub = GetSubMenu(menu, i)) {
      BitmapsForMenu(module, sub);
      continue;
    }
    const UINT32 id = GetMenuItemID(menu, i);
    if (id == 0) continue;
    const HBITMAP bitmap = osLoadSharedBitmap(module, id % 1000 + 1000);
    if (bitmap) SetMenuItemBitmaps(menu, static_cast<UINT32>(i), MF_BYPOSITION, bitmap, bitmap);
  }
}

HMENU FrameMenuOf(osWinSvcFull* self) { return self->frameWindow ? GetMenu(self->frameWindow) : 0; }

}  // namespace

BOOL osWinSvcRemoveMenuItem(osWinSvc* base, UINT32 id) {
  osWinSvcFull* self = Full(base);
  const HMENU bar = FrameMenuOf(self);
  if (!bar || !RemoveFromMenu(bar, id)) return FALSE;
  DrawMenuBar(self->frameWindow);
  return TRUE;
}

BOOL osWinSvcEnumMenuItems(osWinSvc* base, INT32 position, osMenuItemVisitor callback, void* data) {
  osWinSvcFull* self = Full(base);
  const HMENU bar = FrameMenuOf(self);
  if (!bar || !callback) return TRUE;
  if (position < 0) return WalkMenu(bar, "", callback, data) ? TRUE : FALSE;
  const HMENU sub = GetSubMenu(bar, position);
  if (!sub) return TRUE;
  CHAR title[kMenuTitleChars + 1] = {};
  GetMenuStringA(bar, static_cast<UINT32>(position), title, sizeof title, MF_BYPOSITION);
  return WalkMenu(sub, title, callback, data) ? TRUE : FALSE;
}

void osWinSvcSetMenuBitmaps(osWinSvc* base, HMENU menu) {
  if (menu) BitmapsForMenu(Full(base)->moduleInstance, menu);
}

void osWinSvcGetWorkArea(osWinSvc*, INT32* rect) {
  if (!rect) return;
  RECT area{};
  if (!SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0))
    area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  rect[0] = area.left;
  rect[1] = area.top;
  rect[2] = area.right;
  rect[3] = area.bottom;
}

void osWinSvcSetWindowFont(osWinSvc*, HWND window, HFONT font) {
  if (window) SetPropA(window, MAKEINTATOM(g_windowAtoms.myFont), font);
}

HFONT osWinSvcGetWindowFont(osWinSvc*, HWND window) {
  if (!window) return 0;
  if (HFONT font = static_cast<HFONT>(SendMessageA(window, WM_GETFONT, 0, 0))) return font;
  return GetPropA(window, MAKEINTATOM(g_windowAtoms.myFont));
}

void osWinSvcGetFontMetrics(osWinSvc*, HFONT font, INT32* averageWidth, INT32* height) {
  HDC dc = GetDC(0);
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
  return g_osDefaultFont;
}

HFONT osWinSvcCreateFontFace(osWinSvc*, const CHAR* face, INT32 points) {
  HDC dc = GetDC(0);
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
