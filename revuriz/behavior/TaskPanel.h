// TaskPanel ('tapl'): stand-in for the task panel of a task item until the real
// window comes: a document window of its tag, rectangle and flags holding
// the object it shows (flags 3).
#pragma once

#include "revuriz/StandInPanel.h"

class TaskPanel : public StandInPanel {
 public:
  TaskPanel(BuilderApp* app, frObject* object, const frRect& bounds);
};
