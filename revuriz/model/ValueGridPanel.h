// ValueGridPanel ('lkvp'): stand-in for the value grid panel of an object until the real
// window comes: a document window of its tag, rectangle and flags holding
// the object it shows (flags 3).
#pragma once

#include "revuriz/StandInPanel.h"

class ValueGridPanel : public StandInPanel {
 public:
  ValueGridPanel(BuilderApp* app, frObject* object, const frRect& bounds);
};
