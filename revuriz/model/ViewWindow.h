// ViewWindow ('VWin'): stand-in for the 3D view window of a camera until
// the real window comes: a document window of its tag, rectangle and flags
// 1 holding the camera and one render pane ('dgRV') whose key is the
// camera, by which the application finds the window again.
#pragma once

#include "revuriz/StandInPanel.h"

struct rnRender;
struct auModel;

// The view window's render pane: a window of tag 'dgRV' with its key. Of
// the view pane's work it does what the units' roads need: it hands its
// events to the application's current tool (with itself as the tool's
// target), finds the unit drawn under a point through its render device
// (HitTest) and hands a drop of other items than project geometry and the
// model's own top-level units to the world model's drop operation in one
// undo group. The render device is made by the real pane; until then the
// one given to it (none: nothing is found under any point).
class ViewPane : public frWindow {
 public:
  ViewPane(frWindow* parent, const frRect& bounds, UINT32 key, frObject* camera);
  ~ViewPane() override;
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;
  INT32 HandleEvent(frEvent* event) override;

  // The model the camera lies in, or null.
  auModel* GetModel() const;
  // The unit drawn under the point (pane coordinates): the device's object
  // id at the point, else at its eight neighbours, as the model knows it.
  frObject* HitTest(INT32 x, INT32 y) const;

  UINT32 key = 0;
  frObject* camera = nullptr;
  rnRender* device = nullptr;  // not owned
  BOOL inTool = FALSE;         // an event is with the current tool
};

class ViewWindow : public StandInPanel {
 public:
  ViewWindow(BuilderApp* app, frObject* camera, const frRect& bounds);

  ViewPane* pane = nullptr;
};
