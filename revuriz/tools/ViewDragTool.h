// ViewDragTool: stand-in for the tool "Pan, zoom or rotate the view (modes 0, 1, 2)" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "revuriz/tools/StandInTool.h"

class ViewDragTool : public StandInTool {
 public:
  // The mode the palette gives it.
  explicit ViewDragTool(INT32 mode) : mode(mode) {}

  INT32 mode = 0;
};
