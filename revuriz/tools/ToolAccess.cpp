// The geometry unit's answers from the application (see the header).
#include "revuriz/tools/ToolAccess.h"

#include <cstdio>
#include <cstring>

#include "core/files/fiFile.h"
#include "core/kernel/spInstance.h"
#include "core/kernel/spStdFile.h"
#include "core/objects/PoolIterator.h"
#include "core/text/trText.h"
#include "frame/auToolAccess.h"
#include "frame/frObject.h"
#include "framework/frApp.h"
#include "framework/frClipboard.h"
#include "framework/frView.h"
#include "platform/win/User.h"
#include "revuriz/BuilderApp.h"
#include "revuriz/model/ViewWindow.h"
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

void OpenCameraViewWindow(frObject* camera) {
  if (BuilderApp* app = BuilderApp::Current()) app->OpenViewWindow(camera);
}

// A unit's viewer is the model document of the model it lies in: brought
// forward, or opened. A unit in no model opens none.
void OpenUnitViewer(frObject* unit) {
  BuilderApp* app = BuilderApp::Current();
  frObject* model = unit;
  while (model && !IsKindNamed(model->GetClass(), "auModel")) model = model->Ops()->GetUpObj(model);
  if (!app || !model) return;
  if (frWindow* open = app->FindModelDocument(model))
    open->Show(TRUE);
  else
    app->OpenModelDocument(model);
}

// A view window as the view units see it: its kind is the window's own,
// and its current tool the controller of the current tool button. No tool
// has a paint brush until the painting tools' own module comes.
BOOL ViewIsKindOf(frView* view, UINT32 tag) { return view && view->IsKindOf(tag); }

// A view pane's render device (none until the pane has one).
rnRender* ViewRenderDevice(frView* view) {
  return view && view->IsKindOf(kTagRenderPane) ? static_cast<ViewPane*>(view)->device : nullptr;
}

UINT32 ViewToolTag(frView*) {
  BuilderApp* app = BuilderApp::Current();
  frEventNode* tool = app ? app->GetToolController(kTagRenderView) : nullptr;
  return tool ? tool->GetTag() : 0;
}

// The material unit's questions in a Yes/No message box titled as the
// application.
INT32 AskYesNo(const CHAR* text) {
  return MessageBoxA(0, text, "Kemra Revuriz", MB_YESNO | MB_ICONEXCLAMATION) == IDYES ? 1 : 0;
}

// The save dialog of the host's standard-file service with one file type
// (a dotted extension such as ".ras") and the suggested name; the chosen
// path replaces it.
BOOL AskSaveFile(const CHAR* title, const CHAR* types, CHAR* path) {
  frApp* app = frApp::Current();
  spInstance* host = app ? app->GetHost() : nullptr;
  spStdFile* dialogs = host ? host->GetStdFile() : nullptr;
  if (!dialogs || !types || std::strlen(types) < 4) return FALSE;
  const UINT32 type = static_cast<UINT32>(static_cast<UINT8>(types[0])) |
                      static_cast<UINT32>(static_cast<UINT8>(types[1])) << 8 |
                      static_cast<UINT32>(static_cast<UINT8>(types[2])) << 16 |
                      static_cast<UINT32>(static_cast<UINT8>(types[3])) << 24;
  spStdFileResult chosen{};
  if (!dialogs->Ops()->SaveFile(dialogs, 1, &type, title, path, types + 1, &chosen, nullptr)) return FALSE;
  std::snprintf(path, 260, "%s", chosen.path);
  return chosen.path[0] != 0;
}

// The behaviour units' key clip: its text put on the application's
// clipboard as the format's data.
void SetClip(INT32 format, const void* data, INT32 size) {
  frApp* app = frApp::Current();
  if (!app || !data || size < 0) return;
  frCopyToClipboard(app->GetHost(), app->clipboard, format, [&](trStruct* writer) -> BOOL {
    fiFile* stream = static_cast<trText*>(writer)->GetStream();
    INT32 done = 0;
    return stream->vtbl->Write(stream, data, size, &done) && done == size;
  });
}

const auToolAccess kApplicationToolAccess = {
    .MoveToolState = ApplicationMoveToolState,
    .IsObjectRelative = []() -> BOOL { return g_applyMode == 1; },
    .GetActiveCameraMatrix = NoActiveCamera,
    .OpenViewWindow = OpenCameraViewWindow,
    .OpenUnitViewer = OpenUnitViewer,
    .ViewIsKindOf = ViewIsKindOf,
    .ViewRenderDevice = ViewRenderDevice,
    .ViewToolTag = ViewToolTag,
    .ViewToolBrush = [](frView*) -> PictureStamp* { return nullptr; },
    .DrawBrush = [](PictureStamp*, rnBackPort*, INT32) {},
    .BrushOpacity = []() -> REAL { return 1.0f; },
    .AskYesNo = AskYesNo,
    .AskSaveFile = AskSaveFile,
    .SetClip = SetClip,
};

}  // namespace

void InstallToolAccess() { SetToolAccess(&kApplicationToolAccess); }

INT32 GetApplyMode() { return g_applyMode; }
void SetApplyMode(INT32 mode) { g_applyMode = mode; }

auMoveToolState* ApplicationMoveToolState() {
  g_moveToolState.active = MoveToolIsCurrent();
  return &g_moveToolState;
}
