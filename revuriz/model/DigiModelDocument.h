// DigiModelDocument ('dgDc'): stand-in for the model document window of a
// model until the real window comes: a document window of its tag,
// rectangle and flags 3 holding the model, with its modified flag.
#pragma once

#include "revuriz/StandInPanel.h"

class DigiModelDocument : public StandInPanel {
 public:
  DigiModelDocument(BuilderApp* app, frObject* model, const frRect& bounds);

  void SetModified(BOOL on) { modified = on; }

  BOOL modified = TRUE;
};
