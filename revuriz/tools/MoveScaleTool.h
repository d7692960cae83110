// MoveScaleTool: stand-in for the tool "Move or scale the selected objects (modes 0, 1)" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class MoveScaleTool : public StandInTool {
 public:
  // The mode the palette gives it.
  explicit MoveScaleTool(INT32 mode) : mode(mode) {}

  INT32 mode = 0;
};
