// ViewWindow ('VWin'): stand-in for the 3D view window of a camera until
// the real window comes: a document window of its tag, rectangle and flags
// 1 holding the camera and one render pane ('dgRV') whose key is the
// camera, by which the application finds the window again.
#pragma once

#include "revuriz/StandInPanel.h"

// The view window's render pane: a window of tag 'dgRV' with its key.
class ViewPane : public frWindow {
 public:
  ViewPane(frWindow* parent, const frRect& bounds, UINT32 key);
  UINT32 GetTag() override;
  BOOL IsKindOf(UINT32 tag) override;

  UINT32 key = 0;
};

class ViewWindow : public StandInPanel {
 public:
  ViewWindow(BuilderApp* app, frObject* camera, const frRect& bounds);

  ViewPane* pane = nullptr;
};
