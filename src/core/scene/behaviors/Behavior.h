// Behaviours and key tracks. A behaviour is a named, time-based object that
// animates one geometry; its children are its tracks. Behavior holds the
// identity, the target geometry's name and the duration; BeKey adds an
// ascending array of keys (each record begins with its normalised time)
// and the search for the keys around a time. Key tracks travel in
// progressive streams as time slices.
#pragma once

#include <cmath>
#include <cstddef>

#include "core/math/fxMat4.h"
#include "core/objects/Object.h"
#include "core/objects/spObjRefTable.h"

struct Behavior;
struct BeKey;
struct BeState;
struct Geometry;
struct uArray;

// The behaviour option bits (beFlags).
enum BehaveFlagsEnum : UINT32 {
  BF_3DSOUND = 0x1,        // sounds placed in 3D at the target geometry
  BF_CURVE = 0x2,          // the keys are curve points
  BF_INTERP = 0x4,         // values interpolated between keys (set by default)
  BF_NOPREROLL = 0x80,     // sound track played directly each frame
  BF_AUTHDISABLE = 0x100,  // the track is skipped during playback
  BF_CURVE50 = 0x200,      // curve points in the 16-byte form
};
typedef UINT32 BehaveFlags;

// Key records: every one begins with its time t (REAL, 0 to 1).
struct mdKey {
  REAL t;
};
static_assert(sizeof(mdKey) == 4);

struct mdXformKey {
  REAL t;
  fxMat4 mat;  // the relative matrix
};
static_assert(sizeof(mdXformKey) == 52);

struct mdCurvePt {
  REAL t;
  REAL v;      // value
  REAL dvdt;   // incoming slope
  REAL dv2dt;  // outgoing slope
};
static_assert(sizeof(mdCurvePt) == 16);

// The older curve point: no outgoing slope (it takes the incoming one).
struct mdCurvePt4x {
  REAL t;
  REAL v;
  REAL dvdt;
};
static_assert(sizeof(mdCurvePt4x) == 12);

struct mdTextureKey {
  REAL t;
  INT32 index;
};
static_assert(sizeof(mdTextureKey) == 8);

struct mdScriptKey {
  REAL t;
  UINT32 values[31];
};
static_assert(sizeof(mdScriptKey) == 128);

enum SoundKeyFlags : UINT16 {
  scfNoRestart = 1,
  scfAppendNext = 2,
  scfLoopUntilNext = 4,
};

struct mdSoundKey {
  REAL t;
  strHandle name;
  spObjRef sndRef;
  UINT32 loops;
  UINT16 priority;
  UINT16 flags;  // SoundKeyFlags
};
static_assert(sizeof(mdSoundKey) == 20);

struct mdCompoundKey {
  REAL t;
  spObjRef ref;  // the behaviour that starts at t (the pool's reference table)
};
static_assert(sizeof(mdCompoundKey) == 8);

enum CueKeyFlagsEnum : UINT32 {
  cuefEnableAuthor = 1,
};

struct mdCueKey {
  REAL t;
  strHandle name;
  INT32 methodIndex;
  UINT32 flags;  // CueKeyFlagsEnum
  ptr32<CHAR> source;
};
static_assert(sizeof(mdCueKey) == 20);

// The result of every key search (40 bytes; scripts read it): the keys at
// or before a time and after it, possibly from different tracks.
struct BeKeyPair {
  ptr32<spClass> itsClass;     // input: the track class wanted
  BOOL exact;                  // input: the class must equal itsClass
  ptr32<const CHAR> geomName;  // input: the target geometry's name
  INT32 index;                 // output: key at or before the time, -1 for none
  ptr32<Behavior> bvr1;        // track holding key1
  ptr32<void> key1;            // the key at or before the time (inside its track's array)
  REAL time1;                  // in/out: key1's time
  ptr32<Behavior> bvr2;        // track holding key2
  ptr32<void> key2;            // the next key after the time
  REAL time2;                  // in/out: key2's time
};
static_assert(sizeof(BeKeyPair) == 40);

// Behavior's six operations after Object's 44.
struct BehaviorMethods : ObjectMethods {
  REAL (*AbsToRelTime)(Behavior* self, REAL absTime);
  REAL (*RelToAbsTime)(Behavior* self, REAL relTime);
  void (*HPreroll)(Behavior* self, REAL startTime, Geometry* geom);
  void (*HAbortPreroll)(Behavior* self);
  void (*OnBehaveAttach)(Behavior* self, Geometry* geom);
  void (*OnBehaveDetach)(Behavior* self, Geometry* geom);
};
constexpr INT32 methNumBehavior = 50;
static_assert(sizeof(BehaviorMethods) == methNumBehavior * 8);
SP_SLOT_LIST(BehaviorMethods, ObjectMethods, AbsToRelTime, RelToAbsTime, HPreroll, HAbortPreroll,
             OnBehaveAttach, OnBehaveDetach);

// The behaviour (60 bytes).
struct Behavior : Object {
  BehaveFlags beFlags;
  strHandle tag;                  // the behaviour's name (pool string table)
  strHandle geomTag;              // the name of the geometry it animates
  REAL timeBase;                  // duration in seconds: relative time 1
  ptr32<spHandle> patchBehavior;  // reserved, always 0

  const BehaviorMethods* Ops() const { return static_cast<const BehaviorMethods*>(vtbl.get()); }

  // Inline accessors.
  strHandle GetTag() const { return tag; }
  strHandle GetGeomTag() const { return geomTag; }
  void SetGeomTag(strHandle h) { geomTag = h; }
  UINT32 BeGetFlag(UINT32 flag) const { return beFlags & flag; }
  void BeSetFlag(UINT32 flag) { beFlags |= flag; }
  void BeResetFlag(UINT32 flag) { beFlags &= ~flag; }
  void BeToggleFlag(UINT32 flag) { beFlags ^= flag; }
  REAL GetTimeBase() const { return timeBase; }
  // A usable duration: positive and finite. Loaded content may hold anything;
  // a behaviour without one lasts no time.
  bool HasUsableTimeBase() const { return timeBase > 0.0f && std::isfinite(timeBase); }
  void SetTimeBase(REAL t) { timeBase = t; }

  // Replaced operations.
  // Init: BF_INTERP set and timeBase 0.01.
  static void Init(spHandle* self);
  static Object* HFindHandle(Object* self, strHandle handle, const CHAR* name, spClass* cls);

  // Operations in slot order.
  static REAL AbsToRelTime(Behavior* self, REAL absTime);
  static REAL RelToAbsTime(Behavior* self, REAL relTime);
  static void HPreroll(Behavior* self, REAL startTime, Geometry* geom);
  static void HAbortPreroll(Behavior* self);
  static void OnBehaveAttach(Behavior* self, Geometry* geom);
  static void OnBehaveDetach(Behavior* self, Geometry* geom);

  static const BehaviorMethods* Methods();
};
static_assert(sizeof(Behavior) == 60);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(Behavior, beFlags) == 40 && offsetof(Behavior, tag) == 44 &&
              offsetof(Behavior, geomTag) == 48 && offsetof(Behavior, timeBase) == 52 &&
              offsetof(Behavior, patchBehavior) == 56);
#pragma GCC diagnostic pop

// BeKey's seven operations after Behavior's 50.
struct BeKeyMethods : BehaviorMethods {
  INT32 (*GetKeySize)(BeKey* self);
  INT32 (*GetPriorKeyIndex)(BeKey* self, REAL time);
  void (*GetKey)(BeKey* self, INT32 index, void* key);
  void (*SetKey)(BeKey* self, INT32 index, const void* key);
  INT32 (*NumKeys)(BeKey* self);
  void (*LoadKeys)(BeKey* self, INT32 index, INT32 count);
  void (*GetKeyPair)(BeKey* self, REAL time, BeKeyPair* pair);
};
constexpr INT32 methNumBeKey = 57;
static_assert(sizeof(BeKeyMethods) == methNumBeKey * 8);
SP_SLOT_LIST(BeKeyMethods, BehaviorMethods, GetKeySize, GetPriorKeyIndex, GetKey, SetKey, NumKeys, LoadKeys,
             GetKeyPair);

// The key track (64 bytes).
struct BeKey : Behavior {
  ptr32<uArray> hKeys;  // owned: the keys in ascending time order, or null

  const BeKeyMethods* Ops() const { return static_cast<const BeKeyMethods*>(vtbl.get()); }
  uArray* GetArray() const { return hKeys; }

  // Replaced operations.
  // Init: an empty key array of GetKeySize-byte elements in the object's pool.
  static void Init(spHandle* self);
  static void Mark(spHandle* self, MarkArgs* args);
  static INT32 Save(spHandle* self, Pool* tmpPool, uArray* bindList, uArray* newAddresses);
  static void Load(spHandle* self, INT32 fixup, uArray* bindList);
  static BOOL WriteStream(Object* self, WriteStreamArgs* args);
  static INT32 ReadStream(Object* self, ReadStreamArgs* args);

  // Operations in slot order.
  static INT32 GetKeySize(BeKey* self);
  static INT32 GetPriorKeyIndex(BeKey* self, REAL time);
  static void GetKey(BeKey* self, INT32 index, void* key);
  static void SetKey(BeKey* self, INT32 index, const void* key);
  static INT32 NumKeys(BeKey* self);
  static void LoadKeys(BeKey* self, INT32 index, INT32 count);
  static void GetKeyPair(BeKey* self, REAL time, BeKeyPair* pair);

  // Non-virtual operations.
  // Byte-order hook of key data: keys are kept little-endian, as stored.
  static void SwapKeys(uArray* array, void* keys, INT32 count);
  // Writes the object's id and length to the stream file (error 6 on a
  // failed write) and adds 64 to args' behaveBits.
  static void WriteStreamId(Object* self, WriteStreamArgs* args, UINT32 length);
  // Widens 12-byte curve points to 16 bytes; sets BF_CURVE50.
  static void LoadCurve(BeKey* self);

  static const BeKeyMethods* Methods();
};
static_assert(sizeof(BeKey) == 64);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeKey, hKeys) == 60);
#pragma GCC diagnostic pop

// Pools of this format version hold curve points in the older 12-byte form:
// web marking narrows a curve track's points to it, and the track's slices
// carry 12-byte points.
constexpr UINT32 kBeKeyCurve4xVersion = 223;
// TRUE when the track's curve points travel in the 12-byte form: it has
// BF_CURVE and its pool has format version 223 (the unset version word
// 0x01020304 is another value and does not count).
BOOL BeKeyWritesCurve4x(const BeKey* self);

// TRUE when the object is a sound track: its class or a superclass is
// registered as "BeSound" (that class comes with the sound module; the
// preroll walks and the slice reader find its tracks by name).
BOOL IsBeSoundTrack(const spHandle* object);

// The descriptors, built on first use: Behavior ({2EF227A2-...}, 60 bytes,
// super Object) and BeKey ({2EF227A3-...}, 64 bytes, super Behavior).
spClass* BehaviorClass();
spClass* BeKeyClass();
