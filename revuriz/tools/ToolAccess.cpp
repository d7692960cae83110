// The geometry unit's answers from the application (see the header).
#include "revuriz/tools/ToolAccess.h"

#include "frame/auToolAccess.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/tools/MoveScaleTool.h"

namespace {

auMoveToolState g_moveToolState{};
INT32 g_applyMode = 0;

// The move tool is active while the current tool of the model's render
// panes is the move tool (mode 0 of MoveScaleTool).
BOOL MoveToolIsCurrent() {
  BuilderApp* app = BuilderApp::Current();
  auto* tool = app ? dynamic_cast<MoveScaleTool*>(app->GetToolController(kTagRenderPane)) : nullptr;
  return tool && tool->mode == 0;
}

// The render panes carry no camera until the view windows' own module
// comes: no view is active for the units until then.
BOOL NoActiveCamera(fxMat4*) { return FALSE; }

const auToolAccess kApplicationToolAccess = {
    .MoveToolState = ApplicationMoveToolState,
    .IsObjectRelative = []() -> BOOL { return g_applyMode == 1; },
    .GetActiveCameraMatrix = NoActiveCamera,
};

}  // namespace

void InstallToolAccess() { SetToolAccess(&kApplicationToolAccess); }

INT32 GetApplyMode() { return g_applyMode; }
void SetApplyMode(INT32 mode) { g_applyMode = mode; }

auMoveToolState* ApplicationMoveToolState() {
  g_moveToolState.active = MoveToolIsCurrent();
  return &g_moveToolState;
}
