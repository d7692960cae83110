// ContributionPanel ('CtbP'): stand-in for the bone contribution panel of an object until the real
// window comes: a document window of its tag, rectangle and flags holding
// the object it shows (flags 3).
#pragma once

#include "revuriz/StandInPanel.h"

class ContributionPanel : public StandInPanel {
 public:
  ContributionPanel(BuilderApp* app, frObject* object, const frRect& bounds);
};
