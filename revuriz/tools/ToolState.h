// ToolState: stand-in for the application's shared tool state until the
// editing tools come: an active flag, the constrained axis (-1 none, 0 X,
// 1 Y, 2 Z), the object it concerns and its transform (the identity at
// start). GetAxisLine answers the line along the constrained axis through
// the object's origin.
#pragma once

#include "generic/Types.h"

struct frObject;

class ToolState {
 public:
  ToolState();

  // The line's two ends (x, y, z each), one unit either side of the
  // transform's origin along the constrained axis, through the view matrix
  // (4 x 4, rows; null: none). FALSE when no axis is constrained.
  BOOL GetAxisLine(const REAL* viewMatrix, REAL* ends) const;

  BOOL active = FALSE;
  INT32 axis = -1;
  frObject* object = nullptr;
  REAL transform[16] = {};
};
