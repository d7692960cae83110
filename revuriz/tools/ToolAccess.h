// The geometry unit's answers from the application (frame/auToolAccess.h):
// the move tool's state that picking its axis handles fills, the apply
// mode the "Arrow and Rotation Tool Preferences" dialog sets (1 "Object
// Relative", 0 "Screen Relative", initially 0), the active render view's
// camera, a camera's view window opened, and a view window's kind and
// current tool as the view units ask for them. InstallToolConfiguration
// installs them.
#pragma once

#include "generic/Types.h"

struct auMoveToolState;

void InstallToolAccess();

// The application's apply mode.
INT32 GetApplyMode();
void SetApplyMode(INT32 mode);

// The move tool's state as the units left it; `active` follows the current
// tool each time a unit asks.
auMoveToolState* ApplicationMoveToolState();
