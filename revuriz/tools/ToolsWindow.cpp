// ToolsWindow: stand-in (see the header).
#include "revuriz/tools/ToolsWindow.h"

#include "revuriz/BuilderApp.h"

// A floating palette created on the application's frame window, so app must not be null; kind
// checks fall back to frFloat's.
ToolsWindow::ToolsWindow(BuilderApp* app, const frRect& bounds, INT32 layoutKey)
    : frFloat(app->GetFrameWindow(), bounds, 2, kTagToolsWindow, layoutKey) {
  SetText("Tools");
}

UINT32 ToolsWindow::GetTag() { return kTagToolsWindow; }

BOOL ToolsWindow::IsKindOf(UINT32 t) { return t == kTagToolsWindow || frFloat::IsKindOf(t); }
