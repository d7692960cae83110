// blBehavior, the builder item of a behaviour file (".bvr"): its tracks read
// into the package's pool, the geometry they drive found among the
// project's models, tracks that drive nothing removed, and the file saved
// by the behaviour unit itself.
#pragma once

#include "builder/blObject.h"

struct auBehavior;
struct blBehavior;

// How the keys are compressed for the web (compression).
enum blBehaveCompress : INT32 {
  blBvrCmpTrack = 0,  // as each track says
  blBvrCmpOff = 1,
  blBvrCmpOn = 2,
};

// blBehavior's operations after blObject's, in slot order.
struct blBehaviorMethods : blObjectMethods {
  void (*RemoveUnlinkedTracks)(blBehavior* self);
  spHandle* (*LoadGeometry)(blBehavior* self, auBehavior* unit);
};
constexpr INT32 methNumblBehavior = methNumblObject + 2;
static_assert(sizeof(blBehaviorMethods) == methNumblBehavior * 8);
SP_SLOT_LIST(blBehaviorMethods, blObjectMethods, RemoveUnlinkedTracks, LoadGeometry);

struct blBehavior : blObject {
  BOOL makeButton;    // a button for it in the default web page; 1
  INT32 compression;  // blBehaveCompress; 0

  const blBehaviorMethods* BvrOps() const { return static_cast<const blBehaviorMethods*>(vtbl.get()); }

  static const blBehaviorMethods* Methods();

  // Overrides. Init: makeButton 1.
  static void Init(spHandle* self);
  // The behaviour unit and its geometry loaded, the geometry's viewer is
  // opened with the behaviour on it; a geometry that is a view or inside one
  // gives "Cannot edit behaviors on views or their children".
  static void MakeViewer(frObject* self);
  // As the base rule, with names compared by the units' root names and a
  // new name given through the unit's root renaming.
  static void ForceUniqueName(frObject* self);
  // A "Behavior" file of versions 200 to 201: its first unit's engine
  // object, its time base brought up to date from its keys (the last key's
  // time, the keys keeping theirs; a tree without keys keeps its time
  // base). Null else.
  static spHandle* LoadFile(blObject* self, const CHAR* path, Pool* pool);
  // As the base, but the unit saves itself as a behaviour file (collecting
  // its sounds with blSaveCollect).
  static BOOL SaveSourceFile(blObject* self, const CHAR* basePath, UINT32 flags);
  static const CHAR* GetFolderName(blObject* self);     // "Behaviors"
  static const CHAR* GetFileExtension(blObject* self);  // ".bvr"
  // The transform behaviour's group name; empty for other behaviours.
  static const CHAR* GetSubFolder(blObject* self);
  // The unit saves itself into the temporary folder.
  static BOOL SaveTempFile(blObject* self, const CHAR* folder);

  // Operations in slot order.
  // With the behaviour and its geometry loaded, every track below the
  // behaviour whose target is not found under the geometry is deleted, in
  // one undo group.
  static void RemoveUnlinkedTracks(blBehavior* self);
  // The Geometry of the behaviour's geometry name in the first package with
  // model items whose pool has one (that pool stays loaded); null else.
  static spHandle* LoadGeometry(blBehavior* self, auBehavior* unit);

  static BOOL IsBehaviorItem(const frObject* object);
};
static_assert(sizeof(blBehavior) == 64);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(blBehavior, makeButton) == 56 && offsetof(blBehavior, compression) == 60);
#pragma GCC diagnostic pop

// The descriptor ("blBehavior" under "blObject"), built on first use; the
// class registry names it.
spClass* blBehaviorClass();
