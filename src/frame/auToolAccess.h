// What the geometry unit asks of the authoring tool's application, which
// lies above the frame: the move tool's state that picking its axis handles
// reads and writes, the movement preference that drags read ("Apply
// Movement and Rotation :" Object Relative or Screen Relative), and the
// camera matrix of the active render view that keypad nudges turn by. The
// tool installs the answers (InstallToolAccess in revuriz); until then no
// move tool is active, drags are screen-relative and there is no view.
#pragma once

#include "core/math/fxMat4.h"

struct frObject;

// The application's move tool as picking sees it.
struct auMoveToolState {
  BOOL active;     // the move tool is the current tool
  BOOL hit;        // the last pick found one of its axis handles
  INT32 axis;      // the axis handle found: 1 X, 2 Y, 3 Z
  frObject* unit;  // the unit whose handle was found
  fxVect3 origin;  // the picked unit's origin in view space
};

struct auToolAccess {
  // The move tool's state, or null when the application has none.
  auMoveToolState* (*MoveToolState)();
  // TRUE while the movement preference is object-relative.
  BOOL (*IsObjectRelative)();
  // The camera matrix of the application's active render view into mat;
  // FALSE, mat untouched, when no render view is active.
  BOOL (*GetActiveCameraMatrix)(fxMat4* mat);
};

// Installs the answers (null: none); answers the previous ones.
const auToolAccess* SetToolAccess(const auToolAccess* access);
// The installed answers, or the "none" answers; never null.
const auToolAccess& ToolAccess();
