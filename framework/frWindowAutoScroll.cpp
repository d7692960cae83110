// Automatic scrolling while the user drags inside a window with scroll
// bars: a step towards an edge the mouse is near, at most ten a second
// for all windows together.
#include <algorithm>

#include "core/kernel/frEvent.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spTime.h"
#include "framework/frApp.h"
#include "framework/frWindow.h"
#include "framework/osPlatformWindow.h"
#include "framework/osWinSvc.h"

namespace {

constexpr REAL kAutoScrollInterval = 0.1f;  // seconds between two scrolls
constexpr INT32 kAutoScrollEdge = 16;       // pixels inside the edge that scroll

// The host clock's time of the last call that got past the interval; none
// at first. A clock that went back (restarted) counts as time passed.
BOOL g_autoScrolled = FALSE;
REAL g_lastAutoScroll = 0;

// The new position along one axis: a step back when the mouse lies within
// the edge band at the start, a step on within the band at the end, held
// inside 0 ... content - view.
INT32 AutoScrollAxis(INT32 mouse, INT32 view, INT32 content, INT32 position, INT32 step) {
  const INT32 range = content - view;
  if (range <= 0) return position;
  if (mouse > 0 && mouse < kAutoScrollEdge) return std::max(0, position - step);
  if (mouse < view && mouse > view - kAutoScrollEdge) return std::min(range, position + step);
  return position;
}

}  // namespace

void frWindow::AutoScroll(frEvent* event) {
  osPlatformWindow* record = platformWindow;
  if (!record || !event || !(creationFlags & (kWinVScroll | kWinHScroll))) return;
  frApp* app = frApp::Current();
  spTime* clock = app && app->GetHost() ? app->GetHost()->GetSpTime() : nullptr;
  if (!clock) return;
  const REAL now = clock->Ops()->GetTime(clock);
  if (g_autoScrolled && now >= g_lastAutoScroll && now - g_lastAutoScroll <= kAutoScrollInterval) return;
  g_autoScrolled = TRUE;
  g_lastAutoScroll = now;

  const frRect local = GetLocalRect();
  const INT32 viewWidth = local.right, viewHeight = local.bottom;
  const INT32 step = scrollStep ? scrollStep : viewHeight / 8;
  // The mouse in content coordinates, from the view's left and top edges.
  const frPoint content = WindowToContent(frPoint{event->mouseX, event->mouseY});
  const frPoint origin = GetOrigin();
  const INT32 x = content.x - origin.x, y = content.y - origin.y;
  frPoint next = origin;
  if (creationFlags & kWinHScroll) next.x = AutoScrollAxis(x, viewWidth, contentWidth, origin.x, step);
  if (creationFlags & kWinVScroll) next.y = AutoScrollAxis(y, viewHeight, contentHeight, origin.y, step);
  if (next.x == origin.x && next.y == origin.y) return;

  BeforeScroll();
  // The pixels inside the window rectangle less the bars and one pixel on
  // every side move by the change.
  INT32 barWidth = 0, barHeight = 0;
  if (osWinSvcFull* svc = app->GetService()) svc->Ops()->GetScrollBarSizes(svc, &barWidth, &barHeight);
  const frRect w = GetWindowRect();
  const INT32 area[4] = {w.left + 1, w.top + 1, w.right - barWidth - 1, w.bottom - barHeight - 1};
  record->vtbl->Scroll(record, area, origin.x - next.x, origin.y - next.y);
  SetOrigin(next);
  UpdateScrollBars();
  UpdateNow();
  AfterScroll();
}
