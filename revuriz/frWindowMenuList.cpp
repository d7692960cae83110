// frWindowMenu: the open windows listed in the Window menu, and the frame's
// hooks that make, rebuild, use and delete the list.
#include "revuriz/frWindowMenu.h"
#include "revuriz/osWinSvc.h"

frWindowMenu::frWindowMenu(INT32 positionIn) : menu(0), position(positionIn), fixedItems(0) {}

void frWindowMenu::Rebuild() {}

void frWindowMenu::Choose(UINT32) {}

BOOL frWindowMenuOpened(osWinSvcFull*, HMENU) { return FALSE; }

void frWindowMenuChoose(osWinSvcFull*, UINT32) {}

void frWindowMenuDelete(osWinSvcFull*) {}
