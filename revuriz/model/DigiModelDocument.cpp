// DigiModelDocument: stand-in (see the header).
#include "revuriz/model/DigiModelDocument.h"

#include "revuriz/BuilderApp.h"

DigiModelDocument::DigiModelDocument(BuilderApp* app, frObject* model, const frRect& bounds)
    : StandInPanel(app, kTagModelDocument, model, bounds, 3) {}
