// The installed recorder of the frame's edits, and the one that records
// nothing.
#include "frame/frEditRecorder.h"

namespace {

// The entries up to CancelGroup are callable because frEditGroup, for one, calls BeginGroup and
// EndGroup untested. ApplyEdit and RecordMemo leave the unique_ptr untouched, so the command stays
// with the caller, unapplied. Entries declared after TexMapPaintMemo are not named and are null
// too, so they need the same test that dgRnView makes before RelMatrixOnce.
const frEditRecorder kNoEditRecorder = {
    .HostHistoryOf = [](frObject*) -> UndoHistory* { return nullptr; },
    .ApplyEdit = [](UndoHistory*, std::unique_ptr<UndoCommand>&) {},
    .RecordMemo = [](UndoHistory*, std::unique_ptr<UndoCommand>&) {},
    .SetProp = [](frObject*, moPropId*, const void*, INT32) {},
    .HostDocOf = [](frObject*) -> blDoc* { return nullptr; },
    .SetName = [](frObject*, const CHAR*) {},
    .SetFilename = [](frObject*, const CHAR*) {},
    .Attach = [](frObject*, const attachInfo*) {},
    .Move = [](frObject*, const attachInfo*) {},
    .Clear = [](frObject*) {},
    .BeginGroup = [](UndoHistory*) {},
    .EndGroup = [](UndoHistory*) {},
    .OpenGroupSize = [](UndoHistory*) -> INT32 { return 0; },
    .CancelGroup = [](UndoHistory*, INT32) {},
    // The units ask for these and take nothing without them.
    .MarkChange = nullptr,
    .ReplaceObject = nullptr,
    .SetLayer = nullptr,
    .RelMatrix = nullptr,
    .EditLevel = nullptr,
    .Mirror = nullptr,
    .Constraints = nullptr,
    .SetGeomLayer = nullptr,
    .BoxCornersMemo = nullptr,
    .AddRemoveLayer = nullptr,
    .ToggleLayerVisible = nullptr,
    .ToggleLayerLocked = nullptr,
    .SetProxyTarget = nullptr,
    .MoveToPackage = nullptr,
    .CameraClipPlaneMemo = nullptr,
    .CameraSettings = nullptr,
    .RelMatrixOnce = nullptr,
    .EditLevelOnce = nullptr,
    .MirrorOnce = nullptr,
    .ConstraintsOnce = nullptr,
    .MaterialChange = nullptr,
    .VertInfo = nullptr,
    .EdgeInfo = nullptr,
    .CenterMatrix = nullptr,
    .Cull = nullptr,
    .MappingInfo = nullptr,
    .AddRemovePoly = nullptr,
    .AddRemoveVert = nullptr,
    .PolyInfo = nullptr,
    .RenderStyle = nullptr,
    .TexFilterType = nullptr,
    .RebuildShading = nullptr,
    .SwapPolyArray = nullptr,
    .AttachMap = nullptr,
    .TexMapPaintMemo = nullptr,
};
const frEditRecorder* g_frEditRecorder = &kNoEditRecorder;

}  // namespace

// Switch recorders only while no frEditGroup is alive: its constructor and destructor each look up
// the installed table, so a change in between would send BeginGroup to one recorder and EndGroup
// to another.
const frEditRecorder* SetFrameEditRecorder(const frEditRecorder* recorder) {
  const frEditRecorder* previous = g_frEditRecorder;
  g_frEditRecorder = recorder ? recorder : &kNoEditRecorder;
  return previous;
}

// A reference kept across a later installation still names the earlier table.
const frEditRecorder& FrameEditRecorder() { return *g_frEditRecorder; }
