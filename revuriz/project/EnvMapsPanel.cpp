// EnvMapsPanel: stand-in (see the header).
#include "revuriz/project/EnvMapsPanel.h"

#include "revuriz/BuilderApp.h"

// Passes its tag, owner and bounds to StandInPanel and keeps only the document itself.
EnvMapsPanel::EnvMapsPanel(BuilderApp* app, frObject* owner, blDoc* document, const frRect& bounds)
    : StandInPanel(app, kTagEnvMapsPanel, owner, bounds, 3, kTagMaterialsPanel), doc(document) {}
