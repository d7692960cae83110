// ViewWindow: stand-in (see the header).
#include "revuriz/model/ViewWindow.h"

#include "revuriz/BuilderApp.h"

ViewPane::ViewPane(frWindow* parent, const frRect& bounds, UINT32 paneKey)
    : frWindow(parent, bounds, 0), key(paneKey) {}

UINT32 ViewPane::GetTag() { return kTagRenderPane; }

BOOL ViewPane::IsKindOf(UINT32 t) { return t == kTagRenderPane || frWindow::IsKindOf(t); }

ViewWindow::ViewWindow(BuilderApp* app, frObject* camera, const frRect& bounds)
    : StandInPanel(app, kTagViewWindow, camera, bounds, 1) {
  pane = new ViewPane(this, frRect{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top},
                      LowWord(camera));
}
