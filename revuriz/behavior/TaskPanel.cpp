// TaskPanel: stand-in (see the header).
#include "revuriz/behavior/TaskPanel.h"

#include "revuriz/BuilderApp.h"

TaskPanel::TaskPanel(BuilderApp* app, frObject* object, const frRect& bounds)
    : StandInPanel(app, kTagTaskPanel, object, bounds, 3) {}
