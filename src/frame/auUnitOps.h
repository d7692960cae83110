// The operations of the authoring units that the engine's undo commands
// call, in one table: key operations, control points and the group name of
// the key-track units, cue compiling and compound recomputing, the
// material, edit level, matrices and mirroring of geometry units, the
// corners of action boxes, and the unit's project document with its
// selection. The units implement them and install the table; until then
// (or for an entry left null) each call does nothing and answers 0, null or,
// for a world matrix, the identity. The dirty flag and the update notices
// are frObject's own (its SetDirtyFlag slot and SendUpdate).
#pragma once

#include "generic/Types.h"

struct auObject;
struct auBeKey;
struct auBeXform;
struct auBeCue;
struct auBeCompound;
struct auGeometry;
struct auActBox;
struct auMaterial;
struct bVertInfo;
struct blDoc;
struct frSelectInfo;
struct fxMat4;
struct spClass;

struct auUnitOps {
  // auObject and the project document.
  blDoc* (*GetBlDoc)(auObject* self);
  void (*DeselectEx)(blDoc* self, const frSelectInfo* info, spClass* itsClass, BOOL sendUpdate);

  // auBeKey: keys of the unit's engine track.
  INT32 (*GetKeySize)(auBeKey* self);
  void (*GetKey)(auBeKey* self, INT32 index, void* key);
  void (*SetKey)(auBeKey* self, INT32 index, const void* key);
  void (*RemoveKey)(auBeKey* self, INT32 index, void* key);  // key: null, or where the key is copied out
  void (*InsertKey)(auBeKey* self, INT32 track, INT32 index, const void* key);
  void (*CopyKey)(auBeKey* self, INT32 index, void* key, auBeKey* dst);
  void (*DisposeKey)(auBeKey* self, void* key);
  void (*GetControlPt)(auBeKey* self, INT32 cpIndex, REAL* t, REAL* v);

  // auBeXform, auBeCue, auBeCompound.
  void (*GetGroup)(auBeXform* self, CHAR* name);
  void (*SetGroup)(auBeXform* self, const CHAR* name);
  BOOL (*CompileKeys)(auBeCue* self);
  void (*RecomputeKeys)(auBeCompound* self);

  // auGeometry.
  void (*GetWorldMatrix)(auGeometry* self, REAL* matrix);
  void (*SetWorldMatrix)(auGeometry* self, const REAL* matrix);
  void (*GetRelMatrix)(auGeometry* self, fxMat4* matrix);
  void (*SetRelMatrix)(auGeometry* self, const fxMat4* matrix);
  void (*SetConstraintRelMatrix)(auGeometry* self, const fxMat4* matrix);
  void (*UpdateParentGroupBounds)(auGeometry* self);
  auMaterial* (*GetMaterial)(auGeometry* self);
  void (*SetMaterial)(auGeometry* self, auMaterial* material);
  void (*SetEditLevel)(auGeometry* self, INT32 level);
  void (*HSetInitXformState)(auGeometry* self);
  void (*HMirror)(auGeometry* self, const fxMat4* matrix);

  // auActBox.
  void (*GetBoxVert)(auActBox* self, bVertInfo* vertex);
  void (*SetBoxVert)(auActBox* self, const bVertInfo* vertex);
  void (*ConstrainActBox)(auActBox* self);
};

// The installed table, or a table of nulls. Null: none.
const auUnitOps& GetAuUnitOps();
void SetAuUnitOps(const auUnitOps* ops);
