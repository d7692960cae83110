// DigiModelDocument: stand-in (see the header).
#include "revuriz/model/DigiModelDocument.h"

#include "core/kernel/frEvent.h"
#include "frame/DigiModel.h"
#include "framework/frApp.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/UndoCommands.h"

DigiModelDocument::DigiModelDocument(BuilderApp* app, frObject* model, const frRect& bounds)
    : StandInPanel(app, kTagModelDocument, model, bounds, 3) {
  if (frApp* current = frApp::Current()) current->AddIdleListener(this);
}

DigiModelDocument::~DigiModelDocument() {
  if (frApp* current = frApp::Current()) current->RemoveIdleListener(this);
}

INT32 DigiModelDocument::HandleEvent(frEvent* event) {
  if (IsUndoCommand(event)) return app->frApp::OnEvent(event);
  if (event->type == frNULL) {
    // One update cycle of the world model per turn of the application's pump.
    if (DigiModel* model = DigiModel::Of(object)) model->DigiOps()->Update(model);
    return 1;
  }
  return StandInPanel::HandleEvent(event);
}
