// DigiModel, the model unit that the model document edits: a model (auModel)
// with what interactive editing in the 3D views adds. The 3D paint cursor
// while a digitizer is open; units called on every update cycle (particle
// systems); the inverse-kinematics goals, sorted by the depth of their
// targets and solved each cycle while calcIK is set; paint moved from a view
// into the texture maps of the painted meshes, with undo; the selection,
// rollover, axes and axis line drawn over the rendered picture; and objects
// dropped on its geometry units. Its table is auModel's with five
// operations replaced, then its own (DigiModelMethods).
#pragma once

#include "frame/auModel.h"

struct IKGeom;
struct PtrList;
struct XformRec;
struct uArray;
struct DigiModel;

struct DigiModelMethods : auModelMethods {
  void (*CompositeSTs)(DigiModel* self, rnRender* renderH, const INT32* bounds);
  void (*AddUpdateHandler)(DigiModel* self, frObject* unit);
  void (*RemoveUpdateHandler)(DigiModel* self, frObject* unit);
  void (*Update)(DigiModel* self);
  void (*HCompositeThis)(DigiModel* self, frObject* unit, BOOL hier, rnRender* renderH, const INT32* bounds);
  void (*AddIKGeom)(DigiModel* self, IKGeom* goal);
  void (*RemoveIKGeom)(DigiModel* self, IKGeom* goal);
  void (*IKSort)(DigiModel* self);
  void (*IKProcess)(DigiModel* self, REAL tolerance);
  void (*RenderSelect)(DigiModel* self, frSelect* select, XformRec* parm);
  frObject* (*DropOnGeometry)(DigiModel* self, PtrList* list, frObject* tgt);
};
constexpr INT32 methNumDigiModelOwn = 11;
static_assert(sizeof(DigiModelMethods) == sizeof(auModelMethods) + methNumDigiModelOwn * 8);
SP_SLOT_LIST(DigiModelMethods, auModelMethods, CompositeSTs, AddUpdateHandler, RemoveUpdateHandler, Update,
             HCompositeThis, AddIKGeom, RemoveIKGeom, IKSort, IKProcess, RenderSelect, DropOnGeometry);

// The message a geometry unit takes to draw a selected part (subType the
// part kind, subPart its index, messageData the transform record).
constexpr INT32 auMsgDrawSelectPart = 11;
// The message that makes a proxy of a builder geometry item under a unit.
constexpr INT32 auMsgMakeProxy = 51;
// The update that brackets a particle step.
constexpr INT32 auUpdParticles = 21;

struct DigiModel : auModel {
  ptr32<PtrList> updateHandlers;   // units called by Update, newest first; made on first use
  ptr32<auGeometry> itsCursor;     // the auCursor3, or null
  ptr32<uArray> iKArray;           // 4-byte goal handles; made on first use
  BOOL calcIK;                     // Update solves the goals and runs the authoring updates
  BOOL constraintsOff;             // geometry units below ignore their constraints
  ptr32<frSelect> rolloverSelect;  // the selection under the mouse, or null
  BOOL renderRollover;             // the rollover selection is drawn

  const DigiModelMethods* DigiOps() const { return static_cast<const DigiModelMethods*>(vtbl.get()); }
  static const DigiModelMethods* Methods();

  auGeometry* GetCursor() const { return itsCursor; }
  void SetCursor(auGeometry* cursor) { itsCursor = cursor; }

  // The class runs auModel's Init before this one: an auCursor3 as the last
  // child while the application has a digitizer open, no goals, the
  // rollover drawn.
  static void Init(spHandle* self);
  // The update handler list freed; the class then runs auModel's Dispose.
  static void Dispose(spHandle* self);
  // auModel's copy without the cursor, the handler list and the rollover
  // selection, which belong to the model copied.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // The handle's save with the cursor, the handler list and the goal array
  // left out of the saved object.
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* binds, uArray* newbinds);
  // The model's document through the application (nothing without one).
  static void MakeViewer(frObject* self);
  // auModel's drawing with the mirror sign of the camera's flags, the eye
  // moved back by the view distance for views that are not cameras, the
  // objects in one sort group, and the selection, the rollover, the axes
  // and the tool state's axis line drawn while renderSelected is set.
  static void RenderModel(auModel* self, auRnView* theView, rnRender* renderRef, BOOL lights);

  // In one undo group: every selected geometry unit transferred alone, or,
  // with none selected, every child of the model alone.
  static void CompositeSTs(DigiModel* self, rnRender* renderH, const INT32* bounds);
  // Entered at the head, once.
  static void AddUpdateHandler(DigiModel* self, frObject* unit);
  static void RemoveUpdateHandler(DigiModel* self, frObject* unit);
  // The handlers' message 0 from the head, the goals solved (IKProcess
  // 1.0), and, with calcIK, OnUpdate of every engine object below the
  // model flagged mdGEOM_AUTHORING_UPDATE.
  static void Update(DigiModel* self);
  // A mesh unit that is not locked and has a material: its map recorded for
  // undo (TexMapPaintCommand), the view's paint transferred into it and the
  // material marked dirty (update 7). With hier, its children and right
  // siblings the same way.
  static void HCompositeThis(DigiModel* self, frObject* unit, BOOL hier, rnRender* renderH,
                             const INT32* bounds);
  static void AddIKGeom(DigiModel* self, IKGeom* goal);
  static void RemoveIKGeom(DigiModel* self, IKGeom* goal);
  // The goals by the depth of their targets, shallow first.
  static void IKSort(DigiModel* self);
  // With calcIK, ikApply of each goal in array order.
  static void IKProcess(DigiModel* self, REAL tolerance);
  // Message 11 to every geometry unit below the model named from select on.
  static void RenderSelect(DigiModel* self, frSelect* select, XformRec* parm);
  // What a drop of the list's objects on tgt does; answers tgt, or the
  // null a refused file gives.
  static frObject* DropOnGeometry(DigiModel* self, PtrList* list, frObject* tgt);

  // The unit's model when it is a DigiModel, else null.
  static DigiModel* Of(frObject* unit);
  // The DigiModel above the unit (never the unit itself), or null.
  static DigiModel* Above(frObject* unit);
};
static_assert(sizeof(DigiModel) == 388);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(DigiModel, updateHandlers) == 360 && offsetof(DigiModel, itsCursor) == 364 &&
              offsetof(DigiModel, iKArray) == 368 && offsetof(DigiModel, calcIK) == 372 &&
              offsetof(DigiModel, constraintsOff) == 376 && offsetof(DigiModel, rolloverSelect) == 380 &&
              offsetof(DigiModel, renderRollover) == 384);
#pragma GCC diagnostic pop

// The descriptor ("DigiModel" under "auModel", editing "World", 388 bytes).
spClass* DigiModelClass();
