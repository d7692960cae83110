// BehaviorPanel: stand-in (see the header).
#include "revuriz/behavior/BehaviorPanel.h"

#include "core/kernel/frEvent.h"
#include "framework/frApp.h"
#include "framework/frMenuItem.h"
#include "framework/osWinSvc.h"
#include "revuriz/BuilderApp.h"

BehaviorPanel::BehaviorPanel(BuilderApp* application, frObject* shown, const frRect& bounds)
    : StandInPanel(application, kTagBehaviorPanel, shown, bounds, 3) {}

INT32 BehaviorPanel::HandleEvent(frEvent* event) {
  UINT32 command = 0;
  if (event && event->type == frMENU) command = event->value;
  if (event && event->type == frMENUINIT)
    if (auto* item = FromLowWord<frMenuItem>(event->value)) command = static_cast<UINT32>(item->id);
  if (command >= kCmdToggleUndo && command <= kCmdRedo) return app->frApp::OnEvent(event);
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
  if (routedOnce && serial == lastSerial) return 0;
  routedOnce = TRUE;
  lastSerial = serial;
  if (event) routed.push_back(event->type);
  return 0;
}

void* BehaviorPanel::FindScoreRow(frObject* o) {
  auto it = scoreRows.find(o);
  return it == scoreRows.end() ? nullptr : it->second;
}
