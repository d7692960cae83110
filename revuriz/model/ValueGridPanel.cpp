// ValueGridPanel: stand-in (see the header).
#include "revuriz/model/ValueGridPanel.h"

#include "revuriz/BuilderApp.h"

ValueGridPanel::ValueGridPanel(BuilderApp* app, frObject* object, const frRect& bounds)
    : StandInPanel(app, kTagValueGridPanel, object, bounds, 3) {}
