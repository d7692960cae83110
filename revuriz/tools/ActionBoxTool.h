// ActionBoxTool: stand-in for the tool "Create an action-box" until the editing
// tools come: a controller that records its options calls and events (StandInTool).
#pragma once

#include "core/render/ctColor.h"
#include "revuriz/tools/StandInTool.h"

struct spClass;

class ActionBoxTool : public StandInTool {
 public:
  // The two colours of new action boxes and the unit class they make.
  ActionBoxTool(const ctColor& first, const ctColor& second, spClass* unitClass)
      : colors{first, second}, unitClass(unitClass) {}

  ctColor colors[2];
  spClass* unitClass = nullptr;
};
