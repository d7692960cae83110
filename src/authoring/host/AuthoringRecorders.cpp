// The authoring host's recorder of the frame's edits, filled by name: an
// object's host history and project document, property changes as
// SetPropCommands, names and file names as name commands, tree edits as
// tree-edit commands, and commands applied and recorded one group each.
#include <utility>

#include "authoring/host/BuilderHost.h"
#include "authoring/undo/BehaviorCommands.h"
#include "authoring/undo/CameraCommands.h"
#include "authoring/undo/ChangeClassCommand.h"
#include "authoring/undo/GeometryEditCommands.h"
#include "authoring/undo/KeyTrackCommands.h"
#include "authoring/undo/LayerCommands.h"
#include "authoring/undo/LinkCommands.h"
#include "authoring/undo/MaterialCommands.h"
#include "authoring/undo/MeshCommands.h"
#include "authoring/undo/NameCommands.h"
#include "authoring/undo/PropCommands.h"
#include "authoring/undo/ProxyCommands.h"
#include "authoring/undo/SnapshotCommands.h"
#include "authoring/undo/TreeEditCommands.h"
#include "authoring/undo/UndoHistory.h"
#include "authoring/undo/UnitCommands.h"
#include "builder/blObject.h"
#include "core/kernel/Pool.h"
#include "core/kernel/exSys.h"
#include "frame/frEditRecorder.h"

namespace {

// A group of the history open for the scope (begun here, or already open
// when begin is false), closed whatever the scope raises.
struct HistoryGroup {
  // The history must not be null, since both ends of the scope use it unchecked. With begin FALSE
  // the scope takes over a group that is already open, and the destructor still ends it, so the
  // caller must not end that level again.
  explicit HistoryGroup(UndoHistory* h, bool begin = true) : history(h) {
    if (begin) history->BeginGroup();
  }
  ~HistoryGroup() { history->EndGroup(); }
  // A copy would call EndGroup a second time for a single BeginGroup.
  HistoryGroup(const HistoryGroup&) = delete;
  HistoryGroup& operator=(const HistoryGroup&) = delete;
  UndoHistory* history;
};

// Goes from the object to its pool and on to that pool's host. Answers null when AsBuilderHost
// does not accept the host, and the functions below then work without undo.
UndoHistory* RecorderHostHistory(frObject* object) {
  BuilderHost* host = AsBuilderHost(HostOfPool(PoolOf(object)));
  return host ? host->undoHistory : nullptr;
}

// Takes the command out of the caller's pointer in every case. Without a history it is applied
// once and ends with this call, so the edit stands but cannot be undone.
void RecorderApplyEdit(UndoHistory* history, UndoCommandPtr& edit) {
  UndoCommandPtr command = std::move(edit);
  if (!history) {
    command->Apply();
    return;
  }
  // The group opens before Apply, so whatever reaches the history while the command runs falls
  // into the same group. Record comes last: a command whose Apply raises is not kept.
  HistoryGroup group(history);
  command->Apply();
  history->Record(std::move(command));
}

// The memo is the state before a change already made: recorded as it is.
void RecorderRecordMemo(UndoHistory* history, UndoCommandPtr& memo) {
  // Taken before the null check, so the caller's pointer is given up even when there is no history
  // to keep the memo.
  UndoCommandPtr command = std::move(memo);
  if (!history) return;
  HistoryGroup group(history);
  history->Record(std::move(command));
}

void RecorderSetProp(frObject* object, moPropId* id, const void* data, INT32 update) {
  frObject::ApplyEdit(object, UndoCommandPtr(new SetPropCommand(object, id, data, update)));
}

// Null when the host is no authoring host, and also while an authoring host has no current
// project.
blDoc* RecorderHostDoc(frObject* object) {
  BuilderHost* host = AsBuilderHost(HostOfPool(PoolOf(object)));
  return host ? host->project : nullptr;
}

void RecorderSetName(frObject* object, const CHAR* name) {
  frObject::ApplyEdit(object, UndoCommandPtr(new SetNameCommand(object, name)));
}

void RecorderSetFilename(frObject* object, const CHAR* name) {
  frObject::ApplyEdit(object, UndoCommandPtr(new SetFilenameCommand(object, name)));
}

// The command class is named after the edit it takes back, not the one Apply makes: applying an
// ObjectRemoveCommand puts the object in at info, as RecorderClear applies an ObjectInsertCommand
// to take one out. The info must not be null.
void RecorderAttach(frObject* object, const attachInfo* info) {
  frObject::ApplyEdit(object, UndoCommandPtr(new ObjectRemoveCommand(object, *info)));
}

void RecorderMove(frObject* object, const attachInfo* info) {
  frObject::ApplyEdit(object, UndoCommandPtr(new ObjectMoveCommand(object, *info)));
}

// Applied once, then kept only by an open group: the caller's. The
// history is found first: taking an item's unit out unbinds the unit, and
// with it the item is released, which may be the object asked for.
void RecorderClear(frObject* object) {
  UndoHistory* history = frObject::EditHistoryOf(object);
  UndoCommandPtr command(new ObjectInsertCommand(object));
  if (!command) {
    exThrow(exErrOutOfMemory, exNoWhere);
    return;
  }
  command->Apply();
  // Unlike RecorderApplyEdit, no group is opened here. Without a history the command ends with
  // this call and the removal stays.
  if (history) history->Record(std::move(command));
}

// For an object that is already in the tree: the command is recorded without being applied, and
// its first Apply, on undo, takes the object out again. The history is checked first, so no
// command is built that nothing could keep.
void RecorderRecordInsert(frObject* object) {
  UndoHistory* history = frObject::EditHistoryOf(object);
  if (!history) return;
  UndoCommandPtr command(new ObjectInsertCommand(object));
  if (!command) {
    exThrow(exErrOutOfMemory, exNoWhere);
    return;
  }
  RecorderRecordMemo(history, command);
}

void RecorderAbortGroup(UndoHistory* history) {
  if (history) history->AbortGroup();
}

// With memo TRUE the matrix change has already been made and is only recorded; otherwise the
// command makes it. relMat must not be null, while applyMat is handed on as a pointer and may be,
// as in RecorderRelMatrixOnce.
void RecorderRelMatrix(auGeometry* unit, const fxMat4* relMat, const fxMat4* applyMat, BOOL memo) {
  UndoCommandPtr command(new RelMatrixCommand(unit, *relMat, applyMat));
  if (memo)
    frObject::RecordMemo(unit, std::move(command));
  else
    frObject::ApplyEdit(unit, std::move(command));
}

void RecorderBoxCornersMemo(auActBox* unit, const bVertInfo* first, const bVertInfo* second) {
  frObject::RecordMemo(unit, UndoCommandPtr(new BoxCornersCommand(unit, *first, *second)));
}

void RecorderEditLevel(auGeometry* unit, INT32 level) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new EditLevelCommand(unit, level)));
}

void RecorderMirror(auGeometry* unit, const fxMat4* mat) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new MirrorCommand(unit, *mat)));
}

void RecorderConstraints(auGeometry* unit, const geoConstraint* constraint) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new ConstraintsCommand(unit, *constraint)));
}

// The four Once functions apply a temporary command directly, past frObject::ApplyEdit. It is gone
// when the statement ends, so this function leaves no command in the history.
void RecorderRelMatrixOnce(auGeometry* unit, const fxMat4* relMat) {
  RelMatrixCommand(unit, *relMat, nullptr).Apply();
}

void RecorderEditLevelOnce(auGeometry* unit, INT32 level) { EditLevelCommand(unit, level).Apply(); }

void RecorderMirrorOnce(auGeometry* unit, const fxMat4* mat) { MirrorCommand(unit, *mat).Apply(); }

void RecorderConstraintsOnce(auGeometry* unit, const geoConstraint* constraint) {
  ConstraintsCommand(unit, *constraint).Apply();
}

void RecorderMaterialChange(auGeometry* unit, auMaterial* material) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new MaterialChangeCommand(unit, material)));
}

// Create raises when the command cannot be made.
void RecorderMoveToPackage(blObject* item, blPackage* from, blPackage* to) {
  // When Create answers null, nothing is applied or recorded. The edit is filed under the item,
  // not under either package.
  if (MoveToPackageCommand* command = MoveToPackageCommand::Create(item, from, to))
    frObject::ApplyEdit(item, UndoCommandPtr(command));
}

void RecorderKeyEdit(auBeKey* unit, const void* key, INT32 track, INT32 index, BOOL insert) {
  // The command's last flag has the opposite sense of insert: inserting a key passes FALSE,
  // removing one passes TRUE.
  frObject::ApplyEdit(unit, UndoCommandPtr(new KeyEditCommand(unit, key, track, index, !insert)));
}

void RecorderChangeClass(auObject* unit, spClass* authoringClass, spClass* engineClass) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new ChangeClassCommand(unit, authoringClass, engineClass)));
}

// The command is given only the unit and no earlier state, so this must be called before the keys
// are changed.
void RecorderKeyTrackSnapshot(auBeKey* unit) {
  frObject::RecordMemo(unit, UndoCommandPtr(new KeyTrackSnapshotCommand(unit)));
}

void RecorderKeyValue(auBeKey* unit, INT32 index, const void* key) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new KeyValueCommand(unit, index, key)));
}

void RecorderTransformKey(auBeKey* unit, INT32 index, const XformKeyRec* rec) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new TransformKeyCommand(unit, index, *rec)));
}

void RecorderRenameBehavior(auBehavior* unit, const CHAR* rootName, const CHAR* geomName) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new RenameBehaviorCommand(unit, rootName, geomName)));
}

void RecorderKeyTrack(auBeKey* unit, uArray* keys, const mdCurveHdr* header, BOOL setCurve) {
  // Only the choice of class depends on setCurve; both kinds then go through the same ApplyEdit
  // call.
  UndoCommand* command =
      setCurve ? new KeyTrackFlagsCommand(unit, keys, header, TRUE) : new KeyTrackCommand(unit, keys, header);
  frObject::ApplyEdit(unit, UndoCommandPtr(command));
}

void RecorderTrackGroup(auBeXform* unit, const CHAR* name) {
  frObject::ApplyEdit(unit, UndoCommandPtr(new TrackGroupCommand(unit, name)));
}

// No scope object guards this group: each call needs its own RecorderEndGroup, RecorderCancelGroup
// or RecorderAbortGroup with the same history.
void RecorderBeginGroup(UndoHistory* history) {
  if (history) history->BeginGroup();
}

void RecorderEndGroup(UndoHistory* history) {
  if (history) history->EndGroup();
}

// Counts the commands in the open group by walking its list; 0 without a history or an open group.
// The answer can serve as a mark for RecorderCancelGroup: read 3 now, and a later cancel with keep
// 3 takes back only what was added since.
INT32 RecorderOpenGroupSize(UndoHistory* history) {
  INT32 count = 0;
  if (frDlist* group = history && history->depth > 0 ? history->openGroup.get() : nullptr)
    for (frDlistNode* n = group->head; n; n = n->next) ++count;
  return count;
}

// Each command is taken out of the group before it is applied back, so
// that one raising leaves no command undone twice; the group still closes.
void RecorderCancelGroup(UndoHistory* history, INT32 keep) {
  // Without an open group there is no level to close, so EndGroup must not be reached.
  if (!history || history->depth <= 0) return;
  HistoryGroup open(history, false);
  frDlist* group = history->openGroup;
  // Works from the tail, newest first, because a later command may build on the state an earlier
  // one left. With 5 commands and keep 2, the counts 5, 4 and 3 each undo one and the loop stops
  // at 2. A keep of 0 or less empties the group, where the tail check ends the loop.
  for (INT32 count = RecorderOpenGroupSize(history); group && group->tail && count > keep; --count) {
    // Read from the tail node before Remove takes that node out of the list.
    UndoCommandPtr command(static_cast<UndoCommand*>(group->tail->item.get()));
    group->Remove(command.get());
    // Applying a recorded command takes its change back, for a memo as well as for one applied
    // before. It is not recorded again here.
    if (command) command->Apply();
  }
}

// The initializers must follow the order in which frEditRecorder declares its members, and a
// member left out would be null. Entries without the Recorder prefix come from the undo command
// headers.
const frEditRecorder kAuthoringEditRecorder = {
    .HostHistoryOf = RecorderHostHistory,
    .ApplyEdit = RecorderApplyEdit,
    .RecordMemo = RecorderRecordMemo,
    .SetProp = RecorderSetProp,
    .HostDocOf = RecorderHostDoc,
    .SetName = RecorderSetName,
    .SetFilename = RecorderSetFilename,
    .Attach = RecorderAttach,
    .Move = RecorderMove,
    .Clear = RecorderClear,
    .BeginGroup = RecorderBeginGroup,
    .EndGroup = RecorderEndGroup,
    .OpenGroupSize = RecorderOpenGroupSize,
    .CancelGroup = RecorderCancelGroup,
    .MarkChange = MarkUnitChange,
    .ReplaceObject = ReplaceUnit,
    .SetLayer = SetUnitLayer,
    .RelMatrix = RecorderRelMatrix,
    .EditLevel = RecorderEditLevel,
    .Mirror = RecorderMirror,
    .Constraints = RecorderConstraints,
    .SetGeomLayer = SetUnitGeomLayer,
    .BoxCornersMemo = RecorderBoxCornersMemo,
    .AddRemoveLayer = AddRemoveUnitLayer,
    .ToggleLayerVisible = ToggleUnitLayerVisible,
    .ToggleLayerLocked = ToggleUnitLayerLocked,
    .SetProxyTarget = SetUnitProxyTarget,
    .MoveToPackage = RecorderMoveToPackage,
    .CameraClipPlaneMemo = RecordCameraClipPlaneMemo,
    .CameraSettings = ApplyCameraSettings,
    .RelMatrixOnce = RecorderRelMatrixOnce,
    .EditLevelOnce = RecorderEditLevelOnce,
    .MirrorOnce = RecorderMirrorOnce,
    .ConstraintsOnce = RecorderConstraintsOnce,
    .MaterialChange = RecorderMaterialChange,
    .VertInfo = RecordVertInfo,
    .EdgeInfo = RecordEdgeInfo,
    .CenterMatrix = RecordCenterMatrix,
    .Cull = ApplyCull,
    .MappingInfo = ApplyMappingInfo,
    .AddRemovePoly = ApplyAddRemovePoly,
    .AddRemoveVert = ApplyAddRemoveVert,
    .PolyInfo = ApplyPolyInfo,
    .RenderStyle = ApplyRenderStyle,
    .TexFilterType = ApplyTexFilterType,
    .RebuildShading = RecordRebuildShading,
    .SwapPolyArray = RecordSwapPolyArray,
    .AttachMap = ApplyAttachMap,
    .TexMapPaintMemo = RecordTexMapPaintMemo,
    .KeyEdit = RecorderKeyEdit,
    .KeyValue = RecorderKeyValue,
    .TransformKey = RecorderTransformKey,
    .RenameBehavior = RecorderRenameBehavior,
    .KeyTrack = RecorderKeyTrack,
    .TrackGroup = RecorderTrackGroup,
    .RecordInsert = RecorderRecordInsert,
    .AbortGroup = RecorderAbortGroup,
    .KeyTrackSnapshot = RecorderKeyTrackSnapshot,
    .ChangeClass = RecorderChangeClass,
    .InsertLinkVert = ApplyInsertLinkVert,
    .SetLinkVert = ApplySetLinkVert,
    .AddRemoveEdge = ApplyAddRemoveEdge,
};

}  // namespace

// Only the table's address is handed over, which holds because the table has static storage.
void InstallAuthoringRecorders() { SetFrameEditRecorder(&kAuthoringEditRecorder); }
