// ContributionPanel: stand-in (see the header).
#include "revuriz/model/ContributionPanel.h"

#include "revuriz/BuilderApp.h"

// Passes everything on to StandInPanel, fixing the panel's tag and its flags, 3.
ContributionPanel::ContributionPanel(BuilderApp* app, frObject* object, const frRect& bounds)
    : StandInPanel(app, kTagContributionPanel, object, bounds, 3) {}
