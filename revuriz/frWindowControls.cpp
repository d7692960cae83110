// The window's controls by item number: lookup, counting, focus cycling,
// bitmap button state, separators and bitmap buttons.
#include "revuriz/frWindow.h"

frWindow* frWindow::FindChild(INT32) { return nullptr; }

INT32 frWindow::CountItems() { return 0; }

void frWindow::CycleFocus(frEvent*) {}

void frWindow::SetButtonState(INT32, BOOL, BOOL, UINT32, UINT32, UINT32) {}

void frWindow::DrawSeparator(osDevice*, INT32, INT32) {}

frWindow* CreateBitmapButton(frWindow*, const frRect&, INT32, UINT32, UINT32, UINT32) { return nullptr; }
