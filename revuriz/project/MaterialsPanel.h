// MaterialsPanel ('maPl'): stand-in for the Materials panel until the real
// window comes: a document window of its tag, rectangle and flags 3
// holding the owner it shows and the owner's project document.
#pragma once

#include "revuriz/StandInPanel.h"

struct blDoc;

class MaterialsPanel : public StandInPanel {
 public:
  MaterialsPanel(BuilderApp* app, frObject* owner, blDoc* doc, const frRect& bounds);

  blDoc* doc = nullptr;
};
