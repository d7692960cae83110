// BehaviorPanel: stand-in (see the header).
#include "revuriz/behavior/BehaviorPanel.h"

#include "core/kernel/frEvent.h"
#include "framework/frApp.h"
#include "framework/osWinSvc.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/UndoCommands.h"

// Records what it is asked to do: behaviours shown and event types routed are appended to lists,
// while undo commands bypass the window for the application.
BehaviorPanel::BehaviorPanel(BuilderApp* application, frObject* shown, const frRect& bounds)
    : StandInPanel(application, kTagBehaviorPanel, shown, bounds, 3) {}

INT32 BehaviorPanel::HandleEvent(frEvent* event) {
  // The qualified call runs frApp's own OnEvent, even if BuilderApp overrides it.
  if (IsUndoCommand(event)) return app->frApp::OnEvent(event);
  return StandInPanel::HandleEvent(event);
}

void BehaviorPanel::ShowBehavior(frObject* be) {
  if (be == behavior) return;
  behavior = be;
  behaviorsShown.push_back(be);
}

INT32 BehaviorPanel::RouteCommand(frEvent* event) {
  osWinSvcFull* svc = app ? app->GetService() : nullptr;
  const UINT32 serial = svc ? svc->Ops()->GetEventSerial(svc) : 0;
  // routedOnce lets the first event through when its serial is 0, lastSerial's starting value;
  // without a service, later calls all stop here.
  if (routedOnce && serial == lastSerial) return 0;
  routedOnce = TRUE;
  lastSerial = serial;
  if (event) routed.push_back(event->type);
  return 0;
}

void* BehaviorPanel::FindScoreRow(frObject* o) {
  // A lookup with [] would add a null row for an unknown object.
  auto it = scoreRows.find(o);
  return it == scoreRows.end() ? nullptr : it->second;
}
