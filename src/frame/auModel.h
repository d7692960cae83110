// auModel, the geometry unit at the top of an editable scene: the model
// document window shows one model and its view windows render it. The model
// owns what the whole scene shares: the layer list and the current layer,
// the numeric ids of its geometry units, its light units, an editing scale
// and nudge steps, the last input event and a frame counter. Selection
// questions go to the project document that holds the model.
//
// Its table is auGeometry's with five operations replaced, followed by the
// model's own operations (auModelMethods).
#pragma once

#include <cstddef>

#include "core/kernel/frEvent.h"
#include "frame/auGeometry.h"

struct ObjArray;
struct frView;
class frSelect;
struct auRnView;
struct rnRender;

// The model's own operations after auGeometry's, in slot order.
struct auModelMethods : auGeometryMethods {
  void (*RenderModel)(auModel* self, auRnView* theView, rnRender* renderRef, BOOL lights);
  void (*DetachNotify)(auModel* self, frObject* unit);
  void (*AddLayer)(auModel* self, auLayer* layer);
  void (*RemoveLayer)(auModel* self, auLayer* layer);
  auLayer* (*FindLayer)(auModel* self, const CHAR* name);
  void (*ShowPerformance)(auModel* self, UINT32 startTime);
  // The model's registration of a unit, which the unit's own RegisterGeom
  // and UnRegisterGeom call: named apart from those so that they are slots
  // of their own (a declaration that names an inherited method keeps its
  // slot).
  INT32 (*ModelRegisterGeom)(auModel* self, auGeometry* unit);
  void (*ModelUnRegisterGeom)(auModel* self, auGeometry* unit, INT32 id);
  auGeometry* (*GeomFromID)(auModel* self, INT32 id);
  void (*SetEvent)(auModel* self, const frEvent* newEvent);
  REAL (*ModelToEdit)(auModel* self, REAL n);
  REAL (*EditToModel)(auModel* self, REAL n);
  frObject* (*ReadFile)(auModel* self, ReadArgs* args);
  void (*AddLight)(auModel* self, auGeometry* light);
  void (*BindLights)(auModel* self, spHandle* render, const fxMat4* viewMat);
  void (*RemoveLight)(auModel* self, auGeometry* light);
  frSelect* (*GetSelectList)(auModel* self);
  void (*ClearSelect)(auModel* self);
  void (*AddSelect)(auModel* self, frObject* obj, INT32 type, INT32 subPart, INT32 selOption);
  BOOL (*IsObjectSelected)(auModel* self, frObject* obj);
};
constexpr INT32 methNumauModelOwn = 20;
static_assert(sizeof(auModelMethods) == sizeof(auGeometryMethods) + methNumauModelOwn * 8);
SP_SLOT_LIST(auModelMethods, auGeometryMethods, RenderModel, DetachNotify, AddLayer, RemoveLayer, FindLayer,
             ShowPerformance, ModelRegisterGeom, ModelUnRegisterGeom, GeomFromID, SetEvent, ModelToEdit,
             EditToModel, ReadFile, AddLight, BindLights, RemoveLight, GetSelectList, ClearSelect, AddSelect,
             IsObjectSelected);

struct auModel : auGeometry {
  ptr32<frView> itsDocument;    // the model document window, set by it
  ptr32<auLayer> itsLayers;     // first layer; the list is chained through the layers' right and left links
  ptr32<auLayer> curLayer;      // the layer new geometry units get
  frEvent event;                // the last input event given by SetEvent
  ptr32<ObjArray> hObjIds;      // entry i: the unit with id i + 1, 0 when free (owned)
  ptr32<ObjArray> hLightArray;  // the model's light units (owned)
  INT32 frames;                 // frames rendered by RenderModel
  BOOL renderSelected;
  REAL editScale;  // model units to editing units
  REAL posNudge;
  REAL attNudge;

  // The unit's table as auModel's.
  const auModelMethods* ModelOps() const { return static_cast<const auModelMethods*>(vtbl.get()); }
  // auGeometry's table with Init, Dispose, Copy, WriteFileHandle and
  // HandleMessage replaced, then the model's own operations.
  static const auModelMethods* Methods();

  // Non-virtual accessors.
  INT32 GetFrames() const { return frames; }
  void SetRenderSelected(BOOL on) { renderSelected = on; }
  BOOL GetRenderSelected() const { return renderSelected; }
  frView* GetDocument() const { return itsDocument; }
  void SetDocument(frView* doc) { itsDocument = doc; }
  auLayer* GetLayers() const { return itsLayers; }
  void SetCurLayer(auLayer* layer) { curLayer = layer; }
  auLayer* GetCurLayer() const { return curLayer; }
  void SetPosNudge(REAL n) { posNudge = n; }
  REAL GetPosNudge() const { return posNudge; }
  void SetAttNudge(REAL n) { attNudge = n; }
  REAL GetAttNudge() const { return attNudge; }
  void SetEditScale(REAL s) { editScale = s; }
  REAL GetEditScale() const { return editScale; }
  ObjArray* GetIdArrayH() const { return hObjIds; }
  ObjArray* GetLightArray() const { return hLightArray; }
  void SetLightArray(ObjArray* lights) { hLightArray = lights; }

  // The class runs auGeometry's Init before this one: the values of a new
  // model (renderSelected 1, editScale 72, both nudge steps 1), its two
  // arrays, and a name unique among its siblings.
  static void Init(spHandle* self);
  // The layer list: all of it disposed when the model holds its only
  // reference, else that reference released; then the arrays. The class
  // runs the geometry unit's Dispose after this one.
  static void Dispose(spHandle* self);
  // The geometry unit's copy; the copy shares the layer list (one more
  // reference) and gets arrays of its own.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // The messages that would remove, drag, move, regroup, re-place or
  // re-layer the model are ignored; the others go to auGeometry.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // The geometry file's header, the model's record with its statements and
  // children, then, unless wfNoExternalViews, every view (a unit of class
  // dgRnView itself) of the model's pool that lies outside the model, as
  // records inside the model's.
  static INT32 WriteFileHandle(frObject* self, WriteArgs* args);

  // The layer becomes the first of the list.
  static void AddLayer(auModel* self, auLayer* layer);
  // The layer's neighbours are linked to each other and its own links
  // cleared; the list's first layer follows when it was the first.
  static void RemoveLayer(auModel* self, auLayer* layer);
  // The first layer named exactly name, or null.
  static auLayer* FindLayer(auModel* self, const CHAR* name);

  // The unit's id: the one it has when already registered, else the first
  // free entry's (or a new entry's) index plus 1. Ids are not reused while
  // their unit is registered.
  static INT32 ModelRegisterGeom(auModel* self, auGeometry* unit);
  // Entry id - 1 is freed when it holds unit.
  static void ModelUnRegisterGeom(auModel* self, auGeometry* unit, INT32 id);
  // The unit with id n, or null outside 1 ... the number of entries.
  static auGeometry* GeomFromID(auModel* self, INT32 id);

  // A key event takes the new modifiers and a non-zero value; a click,
  // unclick, drag or rollover takes the modifiers and the mouse point;
  // the stored type stays.
  static void SetEvent(auModel* self, const frEvent* newEvent);

  // The light list: appended to, and an entry removed (the first for the
  // light).
  static void AddLight(auModel* self, auGeometry* light);
  static void RemoveLight(auModel* self, auGeometry* light);
  // The engine light of every entry bound to the render device with the
  // view matrix (entries whose engine object is no light are passed over).
  static void BindLights(auModel* self, spHandle* render, const fxMat4* viewMat);

  // The selection list of the project document that holds the model, or
  // null; an entry added to that document's selection.
  static frSelect* GetSelectList(auModel* self);
  static void AddSelect(auModel* self, frObject* obj, INT32 type, INT32 subPart, INT32 selOption);
  // Whether the object is selected as a whole (the entry obj, 1, -1).
  static BOOL IsObjectSelected(auModel* self, frObject* obj);
  // A unit below the model is detached: every whole-object entry of the
  // unit or of a unit below it is told (message 30, reason 10, then update
  // 10) and deleted.
  static void DetachNotify(auModel* self, frObject* unit);
  // The project document's selection emptied (nothing while it is locked).
  static void ClearSelect(auModel* self);

  // Paste and import: the records of the text read one after another into
  // one undo group, with their attachments recorded; each read directly
  // into this model is made unique in name over its subtree and selected
  // as a whole. Answers the last object read. A read that fails leaves the
  // model as it was: the group's commands are undone and dropped, records
  // attached unrecorded taken out, and the error goes on.
  static frObject* ReadFile(auModel* self, ReadArgs* args);

  // Draws the model into the view through the device (nothing without
  // either): the frame counted, a 224-byte render record filled from the
  // view (its view matrix and eye; with lights the camera's light map, the
  // model's lights bound and the light maps updated) and the device's view,
  // then the engine object and its siblings rendered between entering and
  // leaving the device's back port. An error while rendering leaves the back
  // port and goes on to the caller.
  static void RenderModel(auModel* self, auRnView* theView, rnRender* renderRef, BOOL lights);

  // A message box of the frames rendered and the host's render device's
  // polygons, each per second since startTime (the millisecond clock); 0
  // when no time has passed.
  static void ShowPerformance(auModel* self, UINT32 startTime);

  // The model of a unit: null unless its class is or derives from auModel
  // and its table holds the model's operations (a class still on
  // auGeometry's table is no model to the callers of these).
  static auModel* AsModel(frObject* object);
};
static_assert(sizeof(auModel) == 360);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auModel, itsDocument) == 284 && offsetof(auModel, itsLayers) == 288 &&
              offsetof(auModel, curLayer) == 292 && offsetof(auModel, event) == 296 &&
              offsetof(auModel, hObjIds) == 332 && offsetof(auModel, hLightArray) == 336 &&
              offsetof(auModel, frames) == 340 && offsetof(auModel, renderSelected) == 344 &&
              offsetof(auModel, editScale) == 348 && offsetof(auModel, posNudge) == 352 &&
              offsetof(auModel, attNudge) == 356);
#pragma GCC diagnostic pop

// The descriptor ("auModel" under "auGeometry", editing "Geometry", 360
// bytes), built on first use; the class registry names it.
spClass* auModelClass();
