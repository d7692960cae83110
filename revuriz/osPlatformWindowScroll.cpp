// Scrolling through platform window records: the ranges of a record's bars,
// reading them back, moving pixels, and the service's answer to scroll-bar
// requests and wheel turns.
#include "revuriz/osPlatformWindow.h"

#include "revuriz/frWindow.h"
#include "revuriz/osWinSvc.h"

void osPlatformWindow::SetScrollRange(osPlatformWindow*, BOOL, INT32, INT32, INT32) {}

void osPlatformWindow::GetScrollInfo(osPlatformWindow*, BOOL, INT32* position, INT32* minimum, INT32* maximum) {
  if (position) *position = 0;
  if (minimum) *minimum = 0;
  if (maximum) *maximum = 0;
}

void osPlatformWindow::Scroll(osPlatformWindow*, const INT32*, INT32, INT32) {}

void osWinSvcOnScroll(osWinSvcFull*, const MSG*) {}
