// How the frame's edits reach the undo history, which lies above the frame
// in the authoring host's row: the history of the authoring host that holds
// an object's pool, a property change recorded as an undo command, and a
// command applied once and recorded. The authoring row fills the table and
// installs it (InstallAuthoringRecorders); until then no object has a host
// history and an edit is neither applied nor recorded.
#pragma once

#include <memory>

#include "generic/Types.h"

struct attachInfo;
struct blDoc;
struct blObject;
struct blPackage;
struct frObject;
struct auObject;
struct spClass;
struct moPropId;
struct UndoHistory;
struct auActBox;
struct auBehavior;
struct auBeKey;
struct auBeXform;
struct mdCurveHdr;
struct uArray;
struct XformKeyRec;
struct auGeometry;
struct auLayer;
struct auLink;
struct mdLinkVert;
struct auMaterial;
struct auModel;
struct auPolyBase;
struct auPoly;
struct auProxy;
struct auRnView;
struct bVertInfo;
struct edgeInfo;
struct mapInfo;
struct polyInfo;
struct rnTexMap;
struct vertInfo;
struct fxMat4;
struct geoConstraint;
struct mdCameraSettings;
struct mdLightModelAttributes;
class UndoCommand;

struct frEditRecorder {
  // The undo history of the authoring host of the object's pool, or null.
  UndoHistory* (*HostHistoryOf)(frObject* object);
  // Takes the command, applies it once and records it in history, in the
  // open group or else a group of its own; with a null history the command is applied and
  // dropped. The group closes whatever the command raises; the error goes
  // on. Left alone (the caller drops it) when nothing is installed.
  void (*ApplyEdit)(UndoHistory* history, std::unique_ptr<UndoCommand>& command);
  // Takes a memo command (one created holding the state before a change the
  // caller then makes itself) and records it unapplied, in the caller's open
  // group or a group of its own, so the first undo brings that state back.
  void (*RecordMemo)(UndoHistory* history, std::unique_ptr<UndoCommand>& command);
  // A property change as an undo command (frObject::UISetProp): the
  // command holding the object, the descriptor and a copy of the value's
  // id->size bytes, given to frObject::ApplyEdit.
  void (*SetProp)(frObject* object, moPropId* id, const void* data, INT32 update);
  // The current project document of the authoring host of the object's
  // pool, or null.
  blDoc* (*HostDocOf)(frObject* object);
  // The frame's undoable edits, each a command of the authoring row given
  // to frObject::ApplyEdit: a new name (SetNameCommand), a new file name
  // (SetFilenameCommand), the object put at a place (ObjectRemoveCommand,
  // whose first application puts it there unless it is there already) and
  // moved to a place (ObjectMoveCommand).
  void (*SetName)(frObject* object, const CHAR* name);
  void (*SetFilename)(frObject* object, const CHAR* name);
  void (*Attach)(frObject* object, const attachInfo* info);
  void (*Move)(frObject* object, const attachInfo* info);
  // The object taken out of its tree (ObjectInsertCommand), applied once and
  // recorded into the open group of frObject::EditHistoryOf (object); with
  // none the command is dropped, and the object disposed with it.
  void (*Clear)(frObject* object);
  // Opens or joins, and closes, a group of the history (null: nothing), so
  // that several edits undo as one.
  void (*BeginGroup)(UndoHistory* history);
  void (*EndGroup)(UndoHistory* history);
  // The number of commands in the open group (0: none open), and the
  // commands recorded into it after the first keep undone (newest first)
  // and dropped, then the caller's group closed (EndGroup): an edit that
  // fails half-way leaves things as they were and nothing to undo.
  INT32 (*OpenGroupSize)(UndoHistory* history);
  void (*CancelGroup)(UndoHistory* history, INT32 keep);
  // A unit's snapshot exchanged with it (auObject::UIMarkChange): a
  // MarkChangeCommand holding the unit and its snapshot (a copy of the unit
  // and of its engine object), which the command takes over, given to
  // frObject::ApplyEdit.
  void (*MarkChange)(auObject* unit, auObject* snapshot);
  // The replacement put in the unit's place in the tree: a
  // ReplaceObjectCommand given to frObject::ApplyEdit.
  void (*ReplaceObject)(auObject* unit, auObject* replacement);
  // The unit's settings word (message 19): a SetLayerCommand holding the
  // new word, given to frObject::ApplyEdit.
  void (*SetLayer)(auObject* unit, UINT32 settings);
  // The geometry unit's edits, each a command of the authoring row: the
  // relative matrix (RelMatrixCommand; applyMat, when given, exchanged with
  // the unit's drag matrix; memo: recorded unapplied), the edit level, a
  // mirroring, the constraint record and the layer.
  void (*RelMatrix)(auGeometry* unit, const fxMat4* relMat, const fxMat4* applyMat, BOOL memo);
  void (*EditLevel)(auGeometry* unit, INT32 level);
  void (*Mirror)(auGeometry* unit, const fxMat4* mat);
  void (*Constraints)(auGeometry* unit, const geoConstraint* constraint);
  void (*SetGeomLayer)(auGeometry* unit, auLayer* layer);
  // An action box's corners 0 and 6 as they stand before a corner drag
  // (BoxCornersCommand), recorded unapplied: the first undo puts them back.
  void (*BoxCornersMemo)(auActBox* unit, const bVertInfo* first, const bVertInfo* second);
  // A layer added to the model's list (adding) or removed from it
  // (AddRemoveLayerCommand), given to frObject::ApplyEdit on the model; the
  // command owns a layer it leaves out of the model.
  void (*AddRemoveLayer)(auModel* model, auLayer* layer, BOOL adding);
  // A layer's visible or locked flag flipped for its geometry units under
  // root (ToggleLayerVisibleCommand, ToggleLayerLockedCommand), given to
  // frObject::ApplyEdit on root.
  void (*ToggleLayerVisible)(frObject* root, auLayer* layer);
  void (*ToggleLayerLocked)(frObject* root, auLayer* layer);
  // The proxy unit's target reference (an entry of its engine proxy's pool
  // table, 0: none) exchanged with the proxy's (SetProxyTargetCommand),
  // given to frObject::ApplyEdit; the command owns the reference.
  void (*SetProxyTarget)(auProxy* proxy, INT32 ref);
  // A builder item's object moved from the package from into the package
  // to of its document (MoveToPackageCommand), given to
  // frObject::ApplyEdit: it joins the caller's open group. Raises 4 when
  // the item has no engine object; nothing is recorded then.
  void (*MoveToPackage)(blObject* item, blPackage* from, blPackage* to);
  // A camera's clipping plane (0 hither, 1 yon) as it stands before a drag
  // (CameraClipPlaneCommand), recorded unapplied: the first undo puts it
  // back.
  void (*CameraClipPlaneMemo)(auRnView* unit, INT32 plane, REAL distance);
  // The engine camera's settings and light model exchanged with these
  // (CameraSettingsCommand), given to frObject::ApplyEdit.
  void (*CameraSettings)(auRnView* unit, const mdCameraSettings* attributes,
                         const mdLightModelAttributes* lightModel);
  // The geometry unit's edits above applied once and dropped: they enter
  // neither the undo history nor the caller's open group (what a view
  // window does to its own camera).
  void (*RelMatrixOnce)(auGeometry* unit, const fxMat4* relMat);
  void (*EditLevelOnce)(auGeometry* unit, INT32 level);
  void (*MirrorOnce)(auGeometry* unit, const fxMat4* mat);
  void (*ConstraintsOnce)(auGeometry* unit, const geoConstraint* constraint);
  // The unit's material (MaterialChangeCommand; null takes it off), given
  // to frObject::ApplyEdit.
  void (*MaterialChange)(auGeometry* unit, auMaterial* material);
  // The mesh unit's edits, each a command of the authoring row: a vertex's
  // record, an edge's record and the centre's relative matrix (VertInfo-,
  // EdgeInfo-, CenterMatrixCommand; memo: recorded unapplied, the state
  // before a drag), the cull value, the texture mapping, a polygon or a
  // vertex added or removed (adding: added first), a polygon's record, and
  // a geometry unit's render style and texture filter; the others given to
  // frObject::ApplyEdit.
  void (*VertInfo)(auPolyBase* unit, const vertInfo* info, BOOL memo);
  void (*EdgeInfo)(auPolyBase* unit, const edgeInfo* info, BOOL memo);
  void (*CenterMatrix)(auPolyBase* unit, const fxMat4* relMat, BOOL memo);
  void (*Cull)(auPolyBase* unit, INT32 cull);
  void (*MappingInfo)(auPolyBase* unit, const mapInfo* info);
  void (*AddRemovePoly)(auPolyBase* unit, const polyInfo* info, BOOL adding);
  void (*AddRemoveVert)(auPolyBase* unit, const vertInfo* info, BOOL adding);
  void (*PolyInfo)(auPolyBase* unit, const polyInfo* info);
  void (*RenderStyle)(auGeometry* unit, INT32 style);
  void (*TexFilterType)(auGeometry* unit, INT32 type);
  // The poly unit's shading rebuilt (UpdateVertShadeArray) at each
  // application (RebuildShadingCommand): recorded unapplied (memo) before a
  // change the shading follows and applied after it, so that undo and redo
  // each rebuild once the change's value is in place.
  void (*RebuildShading)(auPoly* unit, BOOL memo);
  // The poly unit's triangles with their texture coordinates as they stand
  // (SwapPolyArrayCommand), recorded unapplied before the caller turns them
  // itself: the first undo puts them back.
  void (*SwapPolyArray)(auPoly* unit);
  // The material unit's map edits: a map attached at a position with its
  // file name (attach) or map `position` detached with its builder-item
  // name (AttachMapCommand, given to frObject::ApplyEdit; the command owns
  // a map it holds detached), and a copy of map `index` as it stands
  // (TexMapPaintCommand), recorded unapplied before the caller changes the
  // map: the first undo puts it back. Null: not installed.
  void (*AttachMap)(auMaterial* material, rnTexMap* map, const CHAR* file, INT32 position, BOOL attach);
  void (*TexMapPaintMemo)(auMaterial* material, INT32 index);
  // The key-track units' edits, each a command of the authoring row given
  // to frObject::ApplyEdit: a key (GetKeySize bytes, its time relative)
  // inserted at index of row track (insert) or the key at index removed
  // (KeyEditCommand), key index's value exchanged with key
  // (KeyValueCommand), key index moved by the record's time and value
  // changes (TransformKeyCommand), and a behaviour unit's root and geometry
  // names set (RenameBehaviorCommand). Null: not installed.
  void (*KeyEdit)(auBeKey* unit, const void* key, INT32 track, INT32 index, BOOL insert);
  void (*KeyValue)(auBeKey* unit, INT32 index, const void* key);
  void (*TransformKey)(auBeKey* unit, INT32 index, const XformKeyRec* rec);
  void (*RenameBehavior)(auBehavior* unit, const CHAR* rootName, const CHAR* geomName);
  // A transform track's whole key array and curve header (null: the
  // header left alone) put in place of its own (KeyTrackCommand, which owns
  // the array from then on; with setCurve a KeyTrackFlagsCommand that also
  // sets BF_CURVE and BF_CURVE50), and its group name exchanged
  // (TrackGroupCommand), each given to frObject::ApplyEdit. Null: not
  // installed (KeyTrack's array is then released by the caller).
  void (*KeyTrack)(auBeKey* unit, uArray* keys, const mdCurveHdr* header, BOOL setCurve);
  void (*TrackGroup)(auBeXform* unit, const CHAR* name);
  // An object just put into its tree recorded unapplied as the step that
  // takes it out again (ObjectInsertCommand; for a builder item, its unit)
  // into the open group of frObject::EditHistoryOf (object), or a group of
  // its own. Null: not installed.
  void (*RecordInsert)(frObject* object);
  // The history's open group discarded with its commands at every depth
  // (UndoHistory::AbortGroup): its changes stay and cannot be undone.
  void (*AbortGroup)(UndoHistory* history);
  // A copy of the track's present keys (KeyTrackSnapshotCommand) recorded
  // unapplied before the caller changes the keys itself: the first undo
  // puts them back. Null: not installed.
  void (*KeyTrackSnapshot)(auBeKey* unit);
  // The unit given other classes (ChangeClassCommand: a copy of it changed
  // to the authoring and engine classes put in its place), given to
  // frObject::ApplyEdit. Raises 4 when the unit has no engine object or the
  // classes are no unit and engine classes; nothing is recorded then. Null:
  // not installed.
  void (*ChangeClass)(auObject* unit, spClass* authoringClass, spClass* engineClass);
  // The link unit's edits, each a command of the authoring row given to
  // frObject::ApplyEdit: a link vertex inserted at the record's index
  // (inserting) or the one at its index removed (InsertLinkVertCommand), and
  // a link vertex's record exchanged (SetLinkVertCommand). Null: not
  // installed.
  void (*InsertLinkVert)(auLink* unit, const mdLinkVert* lv, BOOL inserting);
  void (*SetLinkVert)(auLink* unit, const mdLinkVert* lv);
  // An edge of a winged-edge mesh unit added (adding) or removed
  // (AddRemoveEdgeCommand), given to frObject::ApplyEdit. Null: not
  // installed.
  void (*AddRemoveEdge)(auPolyBase* unit, const edgeInfo* info, BOOL adding);
};

// Installs the recorder (null: none); answers the previous one.
const frEditRecorder* SetFrameEditRecorder(const frEditRecorder* recorder);
// The installed recorder, or the one that records nothing; never null.
const frEditRecorder& FrameEditRecorder();

// One group of the history around several edits (joining the caller's open
// group), closed whatever the edits raise; nothing without a history.
class frEditGroup {
 public:
  explicit frEditGroup(UndoHistory* history) : history_(history) { FrameEditRecorder().BeginGroup(history_); }
  ~frEditGroup() { FrameEditRecorder().EndGroup(history_); }
  frEditGroup(const frEditGroup&) = delete;
  frEditGroup& operator=(const frEditGroup&) = delete;

 private:
  UndoHistory* history_;
};
