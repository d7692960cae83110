// AxisConstraintTool: stand-in for the axis constraint tool until the
// editing tools come: a window of the tool palette holding the X, Y and Z
// toggle buttons (bitmap 376 each, commands 40479 to 40481) in a row or a
// column. A button's notice sets the shared tool state's constrained axis
// (the last one down; none when all are up) and is recorded.
#pragma once

#include <vector>

#include "framework/frWidget.h"

class frPushButton;
class ToolState;

class AxisConstraintTool : public frWidget {
 public:
  // Over the cell (palette coordinates): three buttons of the bitmap's
  // size along the direction, neighbours sharing one pixel line.
  AxisConstraintTool(frWindow* palette, const frRect& cell, BOOL vertical, UINT32 bitmapId);

  INT32 HandleEvent(frEvent* event) override;

  // Reads the button's state, sets the opposite and lets it notify this tool.
  void Toggle(INT32 axis);
  BOOL IsOn(INT32 axis);

  frPushButton* buttons[3] = {};
  ToolState* toolState = nullptr;  // the application's, when it has one
  std::vector<INT32> notices;      // the axis of each button notice
};
