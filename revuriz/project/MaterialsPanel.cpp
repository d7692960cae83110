// MaterialsPanel: stand-in (see the header).
#include "revuriz/project/MaterialsPanel.h"

#include "revuriz/BuilderApp.h"

// Builds the panel from its tag, bounds and flags, and keeps the document pointer.
MaterialsPanel::MaterialsPanel(BuilderApp* app, frObject* owner, blDoc* document, const frRect& bounds)
    : StandInPanel(app, kTagMaterialsPanel, owner, bounds, 3), doc(document) {}
