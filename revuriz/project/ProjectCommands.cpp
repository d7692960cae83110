// The project window's commands: for each menu command it answers, the
// enable rule of its menu item and its action on the project document.
#include "revuriz/project/ProjectPanel.h"

BOOL ProjectPanel::UpdateCommand(frEvent*) { return FALSE; }

BOOL ProjectPanel::DoCommand(frEvent*) { return FALSE; }
