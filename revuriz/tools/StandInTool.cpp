// StandInTool: a controller that records what reaches it.
#include "revuriz/tools/StandInTool.h"

#include "core/kernel/frEvent.h"

INT32 StandInTool::HandleEvent(frEvent* event) {
  if (event) events.push_back(event->type);
  return frController::HandleEvent(event);
}

void StandInTool::Options(INT32 flag) { options.push_back(flag); }
