// DigiModelDocument: stand-in (see the header).
#include "revuriz/model/DigiModelDocument.h"

#include "core/kernel/frEvent.h"
#include "framework/frApp.h"
#include "framework/frMenuItem.h"
#include "revuriz/BuilderApp.h"

DigiModelDocument::DigiModelDocument(BuilderApp* app, frObject* model, const frRect& bounds)
    : StandInPanel(app, kTagModelDocument, model, bounds, 3) {}

INT32 DigiModelDocument::HandleEvent(frEvent* event) {
  UINT32 command = 0;
  if (event && event->type == frMENU) command = event->value;
  if (event && event->type == frMENUINIT)
    if (auto* item = FromLowWord<frMenuItem>(event->value)) command = static_cast<UINT32>(item->id);
  if (command >= kCmdToggleUndo && command <= kCmdRedo) return app->frApp::OnEvent(event);
  return StandInPanel::HandleEvent(event);
}
