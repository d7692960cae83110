// AxisConstraintTool: stand-in (see the header).
#include "revuriz/tools/AxisConstraintTool.h"

#include "core/kernel/frEvent.h"
#include "framework/frPushButton.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/tools/ToolState.h"

// Builds three toggle buttons and turns their notices into the shared axis state. A click or
// Toggle changes a button's value first; the notice then makes HandleEvent read all three values
// again, so the state follows the buttons, not the sender.
AxisConstraintTool::AxisConstraintTool(frWindow* palette, const frRect& cell, BOOL vertical, UINT32 bitmapId)
    : frWidget(palette, cell, 0) {
  // Each cell is a third of the tool along the direction; the cells share
  // their neighbour's last line.
  const INT32 width = cell.right - cell.left + 1, height = cell.bottom - cell.top + 1;
  const INT32 along = (vertical ? height : width) / 3;
  for (INT32 i = 0; i < 3; ++i) {
    frRect r = vertical ? frRect{0, i * (along - 1), width - 1, (i + 1) * (along - 1)}
                        : frRect{i * (along - 1), 0, (i + 1) * (along - 1), height - 1};
    // The last button takes what the division and shared lines leave over: width 70 gives along
    // 23, so it spans 44 to 69 instead of 44 to 66.
    if (i == 2) {
      if (vertical)
        r.bottom = height - 1;
      else
        r.right = width - 1;
    }
    buttons[i] = new frPushButton(this, r, bitmapId, bitmapId, kPushToggle);
    buttons[i]->SetId(static_cast<INT32>(kCmdAxisX) + i);
  }
}

INT32 AxisConstraintTool::HandleEvent(frEvent* event) {
  if (event && event->type == frNOTIFY) {
    for (INT32 i = 0; i < 3; ++i) {
      if (FromLowWord<frLink>(event->value) != buttons[i]) continue;
      notices.push_back(i);
      if (toolState) {
        // Later axes overwrite earlier ones: with X and Z down the axis is 2; with none down it
        // stays -1 and active becomes false.
        toolState->axis = -1;
        for (INT32 a = 0; a < 3; ++a)
          if (IsOn(a)) toolState->axis = a;
        toolState->active = toolState->axis >= 0;
      }
      return 1;
    }
  }
  return frWidget::HandleEvent(event);
}

void AxisConstraintTool::Toggle(INT32 axis) {
  if (axis < 0 || axis > 2 || !buttons[axis]) return;
  // The value must change before the notice, since HandleEvent reads it through IsOn.
  buttons[axis]->SetValue(buttons[axis]->GetValue() ? 0 : 1);
  buttons[axis]->NotifyOwner();
}

BOOL AxisConstraintTool::IsOn(INT32 axis) {
  return axis >= 0 && axis <= 2 && buttons[axis] && buttons[axis]->GetValue() != 0;
}
