// BehaviorPanel ('bepn'): stand-in for the behaviour panel of an object
// until the real window comes: a document window of its tag, rectangle and
// flags 3 holding the object and the behaviour it shows. It routes a
// command only once per event (the window-system service's event serial)
// and answers the score rows a test gives it. Of the commands the real
// panel passes on to the editors it answers the Edit menu's Toggle Undo,
// Undo and Redo and their queries, through the application's undo history.
#pragma once

#include <map>
#include <vector>

#include "revuriz/StandInPanel.h"

struct frEvent;

class BehaviorPanel : public StandInPanel {
 public:
  BehaviorPanel(BuilderApp* app, frObject* object, const frRect& bounds);

  INT32 HandleEvent(frEvent* event) override;

  // Selects the behaviour when it differs from the current one.
  void ShowBehavior(frObject* behavior);
  // Handles an event once: a second call with the service's same event
  // serial answers 0. The stand-in handles nothing else (0).
  INT32 RouteCommand(frEvent* event);
  // The panel's row for the object, or null.
  void* FindScoreRow(frObject* object);

  frObject* behavior = nullptr;
  std::vector<frObject*> behaviorsShown;  // each ShowBehavior that changed it
  UINT32 lastSerial = 0;
  BOOL routedOnce = FALSE;
  std::vector<INT32> routed;             // the event types routed
  std::map<frObject*, void*> scoreRows;  // what FindScoreRow answers
};
