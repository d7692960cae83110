// frTip: the tip window's text, placement inside the work area, drawing and
// its closing on the next user action.
#include "framework/frTip.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/kernel/frEvent.h"
#include "core/kernel/osSupSvc.h"
#include "core/kernel/spInstance.h"
#include "core/render/GdiDrawDevice.h"
#include "framework/frApp.h"
#include "framework/frFrameWindow.h"
#include "framework/frWidget.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"
#include "platform/win/Input.h"

// Each character goes to a growing string while the column is tracked, and a null text gives an
// empty string. The copy comes from frTag::operator new, so it must go back through
// frTag::operator delete, as ~frTip does.
CHAR* frTipExpandTabs(const CHAR* text) {
  std::string out;
  INT32 column = 0;
  for (const CHAR* p = text ? text : ""; *p; ++p) {
    if (*p == '\t') {
      // A tab gives at least one space: "ab" and a tab add two spaces, while a tab already at
      // column 4 adds four and ends at column 8.
      do {
        out += ' ';
        ++column;
      } while (column % kTipTabColumns != 0);
    } else {
      out += *p;
      column = (*p == '\r' || *p == '\n') ? 0 : column + 1;
    }
  }
  auto* copy = static_cast<CHAR*>(frTag::operator new(out.size() + 1));
  if (copy) std::memcpy(copy, out.c_str(), out.size() + 1);
  return copy;
}

frTip::frTip(frWidget* ownerControl, const CHAR* tipText, const frPoint& point, BOOL show)
    : frDock(frApp::Current() ? static_cast<frLink*>(frApp::Current()->GetFrameWindow()) : nullptr),
      owner(ownerControl) {
  // Last among the frame's children: whoever deletes the tip's chain then
  // deletes the tip alone, never the windows made before it.
  if (frLink* frame = Parent()) {
    // The base constructor has already linked the tip under the frame, so it is taken out before
    // it is linked again at the end.
    Unlink();
    LinkLast(frame);
  }
  text = frTipExpandTabs(tipText);
  // Without the window service the tip keeps its text and its place among the frame's children,
  // but gets no platform window and no measures.
  osWinSvcFull* svc = osWinSvcLive();
  if (!svc) return;

  // The owner's screen rectangle with its top-left corner at the point.
  INT32 p[2] = {point.x, point.y};
  osPlatformWindow* ownerRecord = owner ? owner->platformWindow.get() : nullptr;
  // The conversion rewrites p in place. Without an owner window the point is used as a screen
  // position as it stands.
  if (ownerRecord) ownerRecord->vtbl->ClientToScreen(ownerRecord, p);
  screenPoint = frPoint{p[0], p[1]};
  const frRect ownerRect = owner ? owner->GetScreenRect() : frRect{0, 0, 0, 0};
  // A tip's rectangle lies in the frame's client area.
  POINT corner{p[0], p[1]};
  if (svc->frameWindow) ScreenToClient(svc->frameWindow, &corner);
  INT32 rect[4] = {corner.x, corner.y, corner.x + (ownerRect.right - ownerRect.left),
                   corner.y + (ownerRect.bottom - ownerRect.top)};
  // The owner's size is only provisional. The window stays hidden until the text is measured and
  // FitAndPlace has set the final bounds.
  svc->Ops()->CreatePlatformWindow(svc, this, svc->frameRecord, rect, osKindTip, osFlagHidden, "");

  // Line height and the widest line in the tip's font.
  SetFont(nullptr, kTipFontFace, 0, kTipFontPoints);
  INT32 widest = 0;
  if (osDevice* context = GetDrawContext()) {
    INT32 ascent = 0, leading = 0;
    context->vtbl->TextMetrics(context, &ascent, &descent, &leading);
    lineHeight = ascent + descent + leading;
    frTipForEachLine(text, [&](const CHAR* line, INT32 length) {
      widest = std::max(widest, context->vtbl->TextWidth(context, line, length));
    });
    ReleaseDrawContext(context);
  }
  // The tip starts one line below the point. With lines of 15 pixels, two lines and a widest of
  // 80, it asks for 84 by 32.
  const INT32 top = p[1] + lineHeight;
  FitAndPlace(p[0], top, widest + 4, CountLines() * lineHeight + 2);
  if (show) Show(TRUE);
}

frTip::~frTip() {
  if (text) frTag::operator delete(text);
  text = nullptr;
}

UINT32 frTip::GetTag() { return kTagFtip; }

BOOL frTip::IsKindOf(UINT32 tag) { return tag == kTagFtip || frDock::IsKindOf(tag); }

INT32 frTip::CountLines() const {
  // Only the count matters here, so the visitor does nothing. A null text has 0 lines, an empty
  // one has 1.
  return frTipForEachLine(text, [](const CHAR*, INT32) {});
}

void frTip::FitAndPlace(INT32 left, INT32 top, INT32 width, INT32 height) {
  INT32 r[4] = {left, top, left + width, top + height};
  INT32 area[4] = {0, 0, 0, 0};
  if (osWinSvcFull* svc = osWinSvcLive()) svc->Ops()->GetWorkArea(svc, area);
  // An empty work area, as when the service is gone, is replaced by the primary screen's size.
  if (area[2] <= area[0] || area[3] <= area[1]) {
    area[0] = area[1] = 0;
    area[2] = GetSystemMetrics(SM_CXSCREEN);
    area[3] = GetSystemMetrics(SM_CYSCREEN);
  }
  // For an area ending at 1920, a tip of width 84 at left 1850 would end at 1934, beyond 1916, so
  // it becomes 1832 to 1920, 4 pixels wider than asked.
  if (r[2] > area[2] - 4) {
    r[2] = area[2];
    r[0] = area[2] - (width + 4);
  }
  if (r[3] > area[3]) {
    r[3] = area[3];
    r[1] = r[3] - height;
  }
  // Taken before the conversion below, so this copy stays in screen coordinates.
  placed = frRectFromInts(r);
  // The tip's bounds are in the frame's client coordinates.
  osWinSvcFull* svc = osWinSvcLive();
  if (svc && svc->frameWindow) {
    POINT a{r[0], r[1]};
    POINT b{r[2], r[3]};
    ScreenToClient(svc->frameWindow, &a);
    ScreenToClient(svc->frameWindow, &b);
    r[0] = a.x;
    r[1] = a.y;
    r[2] = b.x;
    r[3] = b.y;
  }
  SetBounds(frRectFromInts(r));
}

void frTip::Draw() {
  osDevice* context = GetDrawContext();
  if (!context) return;
  INT32 local[4];
  frRectToInts(GetLocalRect(), local);
  context->vtbl->EraseRect(context, local);
  INT32 i = 0;
  frTipForEachLine(text, [&](const CHAR* line, INT32 length) {
    ++i;
    // TextOut draws at the baseline. With a line height of 15 and a descent of 3, the first
    // baseline is 12 below the top and the second 27.
    context->vtbl->MoveTo(context, local[0] + 2, local[1] + i * lineHeight - descent);
    context->vtbl->TextOut(context, line, length);
  });
  ReleaseDrawContext(context);
}

INT32 frTip::HandleEvent(frEvent* event) {
  if (!event) return 0;
  switch (event->type) {
    case frKEY:
    case frMENU:
    case frMENUINIT:
    case frUPDATE:
    case frCLICK:
    case frDOUBLE:
      Close();
      return 1;
    case frROLLOVER: {
      frApp* app = frApp::Current();
      spInstance* host = app ? app->GetHost() : nullptr;
      if (osSupSvc* sup = host ? host->GetOsSup() : nullptr) sup->Ops()->SetCursorShape(sup, kCursorArrow);
      return 1;
    }
    case frIDLE:
      return 1;
    default:
      return frDock::HandleEvent(event);
  }
}

void frTip::Deactivate() {
  // The base goes first and Close last, so no member is used after the tip has closed.
  frDock::Deactivate();
  Close();
}
