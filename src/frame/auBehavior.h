// auBehavior, the authoring unit of the engine's Behavior and the root of
// every behaviour unit. A behaviour file (.bvr) holds a tree of them: one
// top behaviour whose children are key tracks, possibly nested. This unit
// holds what the whole tree shares: the root and geometry names that bind a
// behaviour to a geometry, the time base, the walks over the tree (select,
// key times, renaming), saving the tree, copying its keys and adding
// tracks. Its table is auObject's with the unit's replacements, followed by
// the behaviour unit's own operations (auBehaviorMethods); auBeKey.h holds
// the key track's.
#pragma once

#include <cstddef>

#include "frame/auObject.h"

class frSelect;
struct Behavior;
struct auBehavior;
struct auGeometry;
struct auModel;

// Motion-capture import flags (UIReadFile).
enum abUIFlagsEnum : UINT32 {
  appMoTopPos = 1,
  appMoTopRot = 2,
  appMoChildPos = 4,
  appMoChildRot = 8,
};

// Set frame and delete frame (messages 32 to 35): where the geometry is
// searched, the absolute time and the absolute tolerance.
struct KeyframeParms {
  ptr32<frObject> theGeom;  // the geometry, or the tree root it is searched under
  REAL time;
  REAL range;
};
static_assert(sizeof(KeyframeParms) == 12);

// One key moved in time and value (message 37).
struct XformKeyRec {
  ptr32<frObject> theGeom;
  INT32 track;      // the row; -1: all
  INT32 trackType;  // the component the value change applies to
  REAL deltaT;      // absolute seconds
  REAL deltaV;
};
static_assert(sizeof(XformKeyRec) == 20);

// One key's time scaled about an anchor (message 38), snapped to a tick
// when tick is above 0.00001.
struct ScaleKeyRec {
  ptr32<frObject> theGeom;
  REAL anchorTime;
  REAL scale;
  REAL tick;
};
static_assert(sizeof(ScaleKeyRec) == 16);

// The key clip being written (message 39): the open stream's write
// arguments, the track whose group is open in it (null: none) and flags.
struct CopyKeyRec {
  ptr32<WriteArgs> wr;
  ptr32<auBehavior> theBehave;
  UINT32 flags;
};
static_assert(sizeof(CopyKeyRec) == 12);

// The names of a behaviour: 64 bytes each with the terminator.
constexpr INT32 auBehaviorNameSize = 64;

// Time bases below this are raised to it.
constexpr REAL auMinTimeBase = 0.01f;

// auBehavior's operations after auObject's, in slot order.
struct auBehaviorMethods : auObjectMethods {
  void (*SetBehaviorName)(auBehavior* self, const CHAR* rootName, const CHAR* geomName);
  BOOL (*UIHRenameRoot)(auBehavior* self, const CHAR* newName);
  BOOL (*UIHRenameGeometry)(auBehavior* self, const CHAR* oldName, const CHAR* newName);
  void (*UIClearBehavior)(auBehavior* self);
  void (*HSelectBehavior)(auBehavior* self, frSelect* selection);
  void (*HSelectAbsBehaviorKey)(auBehavior* self, frSelect* selection, REAL time, REAL range);
  REAL (*HGetNextKeyTime)(auBehavior* self, REAL time, REAL range);
  REAL (*HGetLastKeyTime)(auBehavior* self, REAL time, REAL range);
  REAL (*HGetNearestKeyTime)(auBehavior* self, REAL time);
  REAL (*HGetMaxKeyTime)(auBehavior* self, BOOL withSound);
  void (*HSetTimeBase)(auBehavior* self, REAL timeBase, BOOL maintainAbsKeyTimes);
  void (*SetTimeBase)(auBehavior* self, REAL timeBase);
  void (*GetRootName)(auBehavior* self, CHAR* name);
  void (*SetRootName)(auBehavior* self, const CHAR* name);
  void (*GetGeomName)(auBehavior* self, CHAR* name);
  void (*SetGeomName)(auBehavior* self, const CHAR* name);
  BOOL (*IsTopBehave)(auBehavior* self);
  auBehavior* (*GetTopBehave)(auBehavior* self);
  BOOL (*HIsChanged)(auBehavior* self);
  void (*SaveTo)(auBehavior* self, const CHAR* file, BOOL collect, BOOL setFilename);
  BOOL (*SaveBehavior)(auBehavior* self);
  void (*CopyKeys)(auBehavior* self);
  auBehavior* (*UIAddTrack)(auBehavior* self, spClass* unitClass, spClass* engineClass);
  void (*SetBehaviorNameFast)(auBehavior* self, const CHAR* rootName, const CHAR* geomName);
};
constexpr INT32 methNumauBehaviorOwn = 24;
static_assert(sizeof(auBehaviorMethods) == sizeof(auObjectMethods) + methNumauBehaviorOwn * 8);
SP_SLOT_LIST(auBehaviorMethods, auObjectMethods, SetBehaviorName, UIHRenameRoot, UIHRenameGeometry,
             UIClearBehavior, HSelectBehavior, HSelectAbsBehaviorKey, HGetNextKeyTime, HGetLastKeyTime,
             HGetNearestKeyTime, HGetMaxKeyTime, HSetTimeBase, SetTimeBase, GetRootName, SetRootName,
             GetGeomName, SetGeomName, IsTopBehave, GetTopBehave, HIsChanged, SaveTo, SaveBehavior, CopyKeys,
             UIAddTrack, SetBehaviorNameFast);

struct auBehavior : auObject {
  BOOL loaded;     // the keys are loaded; 1 (a copy is always loaded)
  REAL transTime;  // seconds of transition when started on a geometry; 0.3
  BOOL heading;    // heading mode; 1
  BOOL locked;     // set frame, delete frame and paste leave the keys alone; 0
  BOOL compress;   // the keys are compressed when building; 1

  // The unit's table as auBehavior's: its own when it holds auBehavior's
  // slots, else auBehavior's.
  const auBehaviorMethods* BeOps() const;
  // auBehavior's table: auObject's with the replacements below, then the
  // behaviour unit's own operations.
  static const auBehaviorMethods* Methods();

  // Non-virtual accessors: the engine Behavior (null when the engine
  // object is none), its time base (1 without one) and time conversions,
  // its name handles, and the flags.
  Behavior* GetMdBehavior() const;
  REAL GetTimeBase() const;
  REAL AbsToRelTime(REAL absTime) const;
  REAL RelToAbsTime(REAL relTime) const;
  strHandle GetBehaveTag() const;
  strHandle GetGeomTag() const;
  void SetGeomTag(strHandle tag);
  BOOL IsLoaded() const { return loaded; }
  void SetLoaded(BOOL on) { loaded = on; }
  BOOL IsLocked() const { return locked; }
  void SetLocked(BOOL on) { locked = on; }

  // Replaced operations. Init: the defaults above and ffNameEditLock.
  static void Init(spHandle* self);
  // auObject's copy; the copy is loaded.
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  // The unit record; unless wfNoSetFilenames the stream's file becomes the
  // unit's file name.
  static INT32 Write(frObject* self, WriteArgs* args);
  // The "Behavior" header (fileVersion 201) and the tree.
  static INT32 WriteFileHandle(frObject* self, WriteArgs* args);
  // Message 1 with part type 1 ignored; with part type 7 UIClearBehavior,
  // then auObject's handling; others go to auObject.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  // While another behaviour of the pool has the full name (root name and
  // geometry name), the root name's trailing number is raised; then every
  // behaviour of the tree takes the new root name.
  static void ForceUniqueName(frObject* self);

  // Operations in slot order.
  static void SetBehaviorName(auBehavior* self, const CHAR* rootName, const CHAR* geomName);
  static BOOL UIHRenameRoot(auBehavior* self, const CHAR* newName);
  static BOOL UIHRenameGeometry(auBehavior* self, const CHAR* oldName, const CHAR* newName);
  static void UIClearBehavior(auBehavior* self);
  static void HSelectBehavior(auBehavior* self, frSelect* selection);
  static void HSelectAbsBehaviorKey(auBehavior* self, frSelect* selection, REAL time, REAL range);
  static REAL HGetNextKeyTime(auBehavior* self, REAL time, REAL range);
  static REAL HGetLastKeyTime(auBehavior* self, REAL time, REAL range);
  static REAL HGetNearestKeyTime(auBehavior* self, REAL time);
  static REAL HGetMaxKeyTime(auBehavior* self, BOOL withSound);
  static void HSetTimeBase(auBehavior* self, REAL timeBase, BOOL maintainAbsKeyTimes);
  static void SetTimeBase(auBehavior* self, REAL timeBase);
  static void GetRootName(auBehavior* self, CHAR* name);
  static void SetRootName(auBehavior* self, const CHAR* name);
  static void GetGeomName(auBehavior* self, CHAR* name);
  static void SetGeomName(auBehavior* self, const CHAR* name);
  static BOOL IsTopBehave(auBehavior* self);
  static auBehavior* GetTopBehave(auBehavior* self);
  static BOOL HIsChanged(auBehavior* self);
  static void SaveTo(auBehavior* self, const CHAR* file, BOOL collect, BOOL setFilename);
  static BOOL SaveBehavior(auBehavior* self);
  static void CopyKeys(auBehavior* self);
  static auBehavior* UIAddTrack(auBehavior* self, spClass* unitClass, spClass* engineClass);
  static void SetBehaviorNameFast(auBehavior* self, const CHAR* rootName, const CHAR* geomName);

  // Every top behaviour of the model's pool that has changed is saved to
  // its file (the dialog asks for one it has none of).
  static void SaveAll(auModel* model);
  // Motion-capture import onto the geometry: a BVH file, or an Acclaim
  // skeleton whose motion file the open dialog asks for, read by the
  // builder's readers into a new behaviour named after the (motion) file,
  // in one undo group. Answers the behaviour made, or null when nothing was
  // imported; a reader's error ends the import and is passed on.
  static auBehavior* UIReadFile(Pool* pool, auGeometry* geometry, const CHAR* fileName, UINT32 flags);

  // TRUE for a unit whose class is auBehavior or derives from it.
  static BOOL IsBehavior(const frObject* object);
};
static_assert(sizeof(auBehavior) == 40);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auBehavior, loaded) == 20 && offsetof(auBehavior, transTime) == 24 &&
              offsetof(auBehavior, heading) == 28 && offsetof(auBehavior, locked) == 32 &&
              offsetof(auBehavior, compress) == 36);
#pragma GCC diagnostic pop

// The descriptor ("auBehavior" under "auObject", editing "Behavior", 40
// bytes), built on first use; the class registry names it.
spClass* auBehaviorClass();
