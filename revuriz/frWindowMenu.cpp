// Context menus: a popup from a menu resource, its items queried by the
// target, the choice delivered as a menu command.
#include "revuriz/frWindow.h"

void frWindow::TrackContextMenu(frEventNode*, frPoint, INT32, INT32) {}
