// DigiModelDocument: stand-in (see the header).
#include "revuriz/model/DigiModelDocument.h"

#include "core/kernel/frEvent.h"
#include "framework/frApp.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/UndoCommands.h"

DigiModelDocument::DigiModelDocument(BuilderApp* app, frObject* model, const frRect& bounds)
    : StandInPanel(app, kTagModelDocument, model, bounds, 3) {}

INT32 DigiModelDocument::HandleEvent(frEvent* event) {
  if (IsUndoCommand(event)) return app->frApp::OnEvent(event);
  return StandInPanel::HandleEvent(event);
}
