// auLight, the authoring unit of the engine's Light: its defaults, the
// distance and cone handles dragged at sub-object level (one undo step for a
// whole drag), its colour set by message 36, and its entry in its model's
// light list, so that the model binds it when rendering. Its table is
// auGeometry's with eleven operations replaced; it adds none.
#pragma once

#include "frame/auGeometry.h"

struct Light;

// The message that sets a light's colour (messageData: red, green, blue in
// its bytes 0 to 2).
constexpr INT32 auMsgSetColor = 36;

struct auLight : auGeometry {
  static const auGeometryMethods* Methods();

  Light* GetMdLight() const;

  // Shading by normals, no falloff, no spotlight, white, brightness 1,
  // falloff distance 1000, spot angle 45 and spot falloff angle 10 (the
  // no-falloff distance stays); edit level geoObjectEdit; vertices shown.
  static void Init(spHandle* self);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static INT32 Read(frObject* self, ReadArgs* args);
  // 36: the colour through one undoable change of the whole attribute
  // record, then the geometry unit's wire colour, both in one undo group.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // Update 15 is also sent as 3, first.
  static void SendUpdate(frObject* self, INT32 reason, INT32 parm);
  // At geoSubEdit, the handles present picked by rectangle or point
  // (handle 0 by point only while the light falls off); otherwise the
  // geometry unit's Find.
  static void Find(auObject* self, INT32 findHow, void* findData, INT32* findInfo, frSelect* theSelect);
  // A handle drag step (howXForm_Matrix4 on the vertex kind): the handle
  // moved through the matrix in world space and the distance or angle it
  // stands for set, then update 3.
  static void UITransformPart(auObject* self, INT32 subType, INT32 subPart, XformRec* xform);
  // Before a handle drag: the whole attribute record recorded for undo.
  static INT32 UITransformMemoPart(auObject* self, INT32 subType, INT32 subPart);
  // Vertices shown at geoSubEdit only.
  static void SetEditLevel(auGeometry* self, INT32 level);
  // The model's registration, then the light list.
  static void UnRegisterGeom(auGeometry* self);
  static void RegisterGeom(auGeometry* self);
};
static_assert(sizeof(auLight) == 284);

// The descriptor ("auLight" under "auGeometry", editing "Light").
spClass* auLightClass();
