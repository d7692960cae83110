// The geometry unit's answers from the tool's application (see the header).
#include "frame/auToolAccess.h"

namespace {

// Answers for the time before an application installs its own table: questions about tools and
// views get null, FALSE or 0, the brush preview counts as fully opaque, and AskYesNo answers -1,
// which callers can tell from a plain no.
constexpr auToolAccess kNoToolAccess = {
    .MoveToolState = []() -> auMoveToolState* { return nullptr; },
    .IsObjectRelative = []() -> BOOL { return FALSE; },
    .GetActiveCameraMatrix = [](fxMat4*) -> BOOL { return FALSE; },
    .OpenViewWindow = [](frObject*) {},
    .OpenUnitViewer = [](frObject*) {},
    .ViewIsKindOf = [](frView*, UINT32) -> BOOL { return FALSE; },
    .ViewRenderDevice = [](frView*) -> rnRender* { return nullptr; },
    .ViewToolTag = [](frView*) -> UINT32 { return 0; },
    .ViewToolBrush = [](frView*) -> PictureStamp* { return nullptr; },
    .DrawBrush = [](PictureStamp*, rnBackPort*, INT32) {},
    .BrushOpacity = []() -> REAL { return 1.0f; },
    .AskYesNo = [](const CHAR*) -> INT32 { return -1; },
    .AskSaveFile = [](const CHAR*, const CHAR*, CHAR*) -> BOOL { return FALSE; },
};
// Points at a table from the start and is never set to null, so ToolAccess can dereference it
// unchecked.
const auToolAccess* g_toolAccess = &kNoToolAccess;

}  // namespace

// The table is kept by address, so it must outlive its installation.
const auToolAccess* SetToolAccess(const auToolAccess* access) {
  const auToolAccess* previous = g_toolAccess;
  g_toolAccess = access ? access : &kNoToolAccess;
  return previous;
}

const auToolAccess& ToolAccess() { return *g_toolAccess; }
