// DigiModelDocument ('dgDc'): stand-in for the model document window of a
// model until the real window comes: a document window of its tag,
// rectangle and flags 3 holding the model, with its modified flag. Of the
// document's commands it answers the Edit menu's Toggle Undo, Undo and
// Redo and their queries, through the application's undo history. Each
// turn of the application's pump is an update cycle of its world model
// (DigiModel::Update): particles step and IK goals are solved.
#pragma once

#include "revuriz/StandInPanel.h"

class DigiModelDocument : public StandInPanel {
 public:
  DigiModelDocument(BuilderApp* app, frObject* model, const frRect& bounds);
  ~DigiModelDocument() override;

  INT32 HandleEvent(frEvent* event) override;
  void SetModified(BOOL on) { modified = on; }

  BOOL modified = TRUE;
};
