// The operations of the authoring units that the engine's undo commands
// call, in one table: the group name of the transform track units, cue
// compiling and compound recomputing, and the units' side of a project
// document's deselection; and what the
// application's model documents, view windows and behaviour panels ask of
// the units (the world's cameras and ground planes, a model's new camera
// and ground plane, new behaviours, the shared name counter). The units
// implement them and install the table; until then (or for an entry left
// null) each call does nothing and answers 0 or null. The dirty flag and
// the update notices are frObject's own (its SetDirtyFlag slot and
// SendUpdate).
#pragma once

#include "generic/Types.h"

struct auObject;
struct frObject;
struct auBeXform;
struct auBeCue;
struct auBeCompound;
struct blDoc;
struct frSelectInfo;
struct spClass;

// Unit kinds the application tells apart (auUnitOps::IsUnitKind, NewUnit).
enum auUnitKind : INT32 {
  auKindCamera = 1,  // a camera unit (dgRnView)
  auKindGround = 2,  // a ground unit (auGround)
};

struct auUnitOps {
  // The units' answer to a project document's deselection.
  void (*DeselectEx)(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL sendUpdate);

  // auBeXform, auBeCue, auBeCompound (their key operations are the units'
  // own, auBeKey.h).
  void (*GetGroup)(auBeXform* self, CHAR* name);
  void (*SetGroup)(auBeXform* self, const CHAR* name);
  BOOL (*CompileKeys)(auBeCue* self);
  void (*RecomputeKeys)(auBeCompound* self);

  // What the application asks of units and builder items. Objects are the
  // engine objects' authoring units.
  // The authoring units of the engine Objects in the world's object list
  // of the model's world, in list order: at most capacity are stored; the
  // count of all of them is answered.
  INT32 (*GetWorldUnits)(frObject* model, frObject** units, INT32 capacity);
  BOOL (*IsUnitKind)(frObject* unit, INT32 kind);
  // Whether unit lies anywhere below ancestor.
  BOOL (*IsBelow)(frObject* unit, frObject* ancestor);
  // The first unit of the kind below the model, or null.
  frObject* (*FindUnitBelow)(frObject* model, INT32 kind);
  // Detaches the unit from its parent and attaches it last under parent.
  void (*MoveUnder)(frObject* unit, frObject* parent);
  // The update notice (reason, parameter) of the unit.
  void (*SendUpdate)(frObject* unit, INT32 reason, void* param);
  // A new unit of the kind under the model (its engine object made too).
  frObject* (*NewUnit)(frObject* model, INT32 kind);
  // Camera units: the view bounds (left, top, right, bottom), the
  // transform (4 x 4, rows), the render size.
  void (*SetViewBounds)(frObject* camera, const INT32* bounds);
  void (*SetTransform)(frObject* unit, const REAL* matrix);
  void (*SetRenderSize)(frObject* camera, INT32 width, INT32 height);
  // The name of the unit's engine object (blNameSize bytes).
  void (*GetObjectName)(frObject* unit, CHAR* name);
  void (*SetObjectName)(frObject* unit, const CHAR* name);
  // auModel::ClearSelect.
  void (*ClearSelect)(frObject* model);
  // The object's root builder object (GetRootBlObj) and its viewer.
  frObject* (*GetRootBlObj)(frObject* object);
  void (*MakeViewer)(frObject* item);
  // A new behaviour unit for the object's class, not yet adopted.
  frObject* (*NewBehaviorUnit)(frObject* object);
  // The behaviour's name and its object's name.
  void (*SetBehaviorNames)(frObject* behavior, const CHAR* name, const CHAR* objectName);
  void (*ClearStartValues)(frObject* behavior);
  void (*SetBehaviorGroup)(frObject* behavior, const CHAR* group);
  // The object adopts the behaviour (with undo).
  void (*Adopt)(frObject* object, frObject* behavior);
  // The name counter the view, camera, layer and sprite units share; read
  // only here.
  INT32 (*GetNameCounter)();
  // The first selected object of the selection kind in the project, or null.
  frObject* (*FirstSelected)(blDoc* doc, INT32 kind);
  // Builder items: the item's engine object (its chunk loaded) and the
  // chunk released again; whether an engine object has a pool; the item's
  // project document.
  frObject* (*LoadObject)(frObject* item);
  void (*UnloadChunk)(frObject* item);
  BOOL (*ObjectHasPool)(frObject* object);
  blDoc* (*GetItemDoc)(frObject* item);
  // The item's authoring unit, its chunk loaded when needed (given back
  // with UnloadChunk), or null; a material unit's use count.
  frObject* (*LoadAuObject)(frObject* item);
  INT32 (*GetUseCount)(frObject* unit);
};

// The installed table, or a table of nulls. Null: the units' own answers
// once InstallAuObjectUnitOps has run, else none.
const auUnitOps& GetAuUnitOps();
void SetAuUnitOps(const auUnitOps* ops);

// Installs the answers auObject gives for any unit (names, the shared name
// counter, the tree test, update notices, the root builder item) and those
// the model document asks of the model, camera and ground units (the
// world's units moved under the model, a new camera view or ground plane,
// bounds, transform and render size, the selection cleared) and those
// of a new behaviour (a geometry's transform track, its names and group,
// the geometry adopting it) and a cue track's compiling (its unit's
// CompileKeys slot), which a null installs from then on; the others stay
// null until their units come.
void InstallAuObjectUnitOps();
