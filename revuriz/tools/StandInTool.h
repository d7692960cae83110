// StandInTool: the base of the stand-ins for the interaction tools of the
// tool palette until the editing tools come: an interaction controller
// that records the options calls (their flags) and the types of the events
// it is handed, and passes the events on to its target as the base does.
#pragma once

#include <vector>

#include "framework/frController.h"

class StandInTool : public frController {
 public:
  INT32 HandleEvent(frEvent* event) override;
  void Options(INT32 flag) override;

  std::vector<INT32> options;  // each Options flag
  std::vector<INT32> events;   // each event's type
};
