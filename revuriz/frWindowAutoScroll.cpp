// Automatic scrolling while the user drags near a window's edge.
#include "revuriz/frWindow.h"

void frWindow::AutoScroll(frEvent*) {}
