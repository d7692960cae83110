// The behaviour state of a geometry: which behaviour drives it, which of
// that behaviour's tracks are active, when it started, how far it has come,
// whether it blends in from the previous pose or is paused, which content
// stream feeds it and which command list came with it. Each frame the
// geometry hands it the clock's time and the state moves the tracks there.
#pragma once

#include <cstddef>

#include "core/scene/behaviors/BeXform.h"

struct InetStream;
struct KeywordVal;

// The transform track's interpolation scratch (36 bytes); t is -1.0 while
// not in use.
struct mdAxisAmount {
  REAL t;
  fxVect3 axis;
  REAL amount;
  fxVect3 translation;
  REAL scale;
};
static_assert(sizeof(mdAxisAmount) == 36);

enum BeStateFlags : INT8 {
  mdBEHAVE_HEADING = 1,     // the behaviour moves the geometry relative to where it stands
  mdBEHAVE_TRANSITION = 2,  // blending in from the previous pose
  mdBEHAVE_PLAY = 4,        // playing
  mdBEHAVE_WASHEADING = 8,
  mdBEHAVE_HASCOMPOUND = 16,
};

// The blend-in (96 bytes, tag 'BTda'): the pose when the behaviour was
// attached and the behaviour's pose at its start.
struct mdBeTransData {
  fxMat4 transMat1;
  fxMat4 transMat2;
};
static_assert(sizeof(mdBeTransData) == 96);

// BeState's 18 operations after spHandle's 17.
struct BeStateMethods : spHandleMethods {
  void (*Reset)(BeState* self);
  void (*Start)(BeState* self);
  void (*Stop)(BeState* self);
  void (*Add)(BeState* self, Behavior* behave);
  void (*Remove)(BeState* self, Behavior* behave);
  Behavior* (*GetBehavior)(BeState* self, spClass* type);
  REAL (*WarpAbsTime)(BeState* self, REAL absTime);
  void (*ClearBehaveMat)(BeState* self);
  BOOL (*SetXformParm)(BeState* self, REAL absParm);
  BOOL (*SetAbsParm)(BeState* self, REAL absParm);
  void (*SetStream)(BeState* self, InetStream* s);
  InetStream* (*GetStream)(BeState* self);
  void (*GetKeyPair)(BeState* self, BeKeyPair* pair);
  void (*SetCommand)(BeState* self, KeywordVal* cmd);
  void (*AppendCommand)(BeState* self, KeywordVal* cmd);
  KeywordVal* (*GetCommand)(BeState* self);
  void (*Pause)(BeState* self);
  void (*Resume)(BeState* self);
};
constexpr INT32 methNumBeState = 35;
static_assert(sizeof(BeStateMethods) == methNumBeState * 8);
SP_SLOT_LIST(BeStateMethods, spHandleMethods, Reset, Start, Stop, Add, Remove, GetBehavior, WarpAbsTime,
             ClearBehaveMat, SetXformParm, SetAbsParm, SetStream, GetStream, GetKeyPair, SetCommand,
             AppendCommand, GetCommand, Pause, Resume);

// The behaviour state (112 bytes).
struct BeState : spHandle {
  ptr32<Geometry> hGeom;      // the geometry that owns this state
  ptr32<Behavior> hCompound;  // the active BeCompound track
  ptr32<BeXform> hXform;      // the attached behaviour; null when nothing plays
  ptr32<Behavior> hScript;    // the first active BeScript track (its BeScript siblings follow)
  ptr32<Behavior> hTexture;   // the active BeTexture track
  ptr32<Behavior> hSound;     // the active BeSound track
  ptr32<Behavior> hWarp;      // the active BeWarp track
  ptr32<void> hObsolete;      // taken by no operation
  REAL startTime;             // clock time (seconds) at which the behaviour started
  REAL relTime;               // 0 to 1; negative while blending in
  INT8 flags;                 // BeStateFlags
  INT8 obsolete1;
  INT8 obsolete2;
  INT8 unused;
  REAL transTime;                   // length of the blend-in, seconds
  ptr32<mdBeTransData> hTransData;  // while blending in
  ptr32<fxMat4> hBehaveMat;         // 'Mat4': the pose at relative time 0 (heading mode)
  mdAxisAmount interpVars;
  ptr32<InetStream> stream;        // the stream that drives the time (reference held)
  REAL paused;                     // clock time of the pause; -1.0 when not paused
  REAL lastSound;                  // relative time up to which sound keys have started
  ptr32<KeywordVal> commandParms;  // the command list handed with the behaviour

  const BeStateMethods* Ops() const { return static_cast<const BeStateMethods*>(vtbl.get()); }

  // Replaced operation: frees the matrices, aborts and releases the stream,
  // releases the command list and frees the state's block; answers 0.
  static UINT32 Release(spHandle* self);

  // Operations in slot order.
  static void Reset(BeState* self);
  static void Start(BeState* self);
  static void Stop(BeState* self);
  static void Add(BeState* self, Behavior* behave);
  static void Remove(BeState* self, Behavior* behave);
  static Behavior* GetBehavior(BeState* self, spClass* type);
  static REAL WarpAbsTime(BeState* self, REAL absTime);
  static void ClearBehaveMat(BeState* self);
  static BOOL SetXformParm(BeState* self, REAL absParm);
  static BOOL SetAbsParm(BeState* self, REAL absParm);
  static void SetStream(BeState* self, InetStream* s);
  static InetStream* GetStream(BeState* self);
  static void GetKeyPair(BeState* self, BeKeyPair* pair);
  static void SetCommand(BeState* self, KeywordVal* cmd);
  static void AppendCommand(BeState* self, KeywordVal* cmd);
  static KeywordVal* GetCommand(BeState* self);
  static void Pause(BeState* self);
  static void Resume(BeState* self);

  static const BeStateMethods* Methods();
};
static_assert(sizeof(BeState) == 112);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(BeState, startTime) == 36 && offsetof(BeState, flags) == 44 &&
              offsetof(BeState, transTime) == 48 && offsetof(BeState, interpVars) == 60 &&
              offsetof(BeState, stream) == 96 && offsetof(BeState, commandParms) == 108);
#pragma GCC diagnostic pop

// The descriptor of BeState ({2EF227AA-...}, 112 bytes, super spHandle); its
// New zeroes the object and sets interpVars.t, paused and lastSound to -1.0.
spClass* BeStateClass();

// The class-wide key passes of the per-frame advance: a fresh pair for the
// class (exact, the behaviour's geometry name, times -1.0 and 2.0) filled
// by the state's GetKeyPair through compound tracks, then handed to apply.
typedef void (*BeApplyKeyPair)(BeState* state, BeKeyPair* pair);
void ApplyClassKeyPair(BeState* state, spClass* cls, BeApplyKeyPair apply);
// The script track bvr1 interpolates between key1 and key2 with their times
// set to the pair's; the key times are restored whatever happens and an
// error is passed on afterwards.
void ApplyScriptKeyPair(BeState* state, BeKeyPair* pair);
// The sound track bvr1 triggers its keys with the state's times moved into
// its own time line; relTime and lastSound are restored (lastSound moved
// back to the behaviour's time line), and an error is passed on afterwards
// with both as they were before the call.
void ApplySoundKeyPair(BeState* state, BeKeyPair* pair);
// The texture track bvr1's index at the state's relTime (stepped between
// key1 and key2 when bvr1 interpolates) into the geometry's textureIndex.
void ApplyTextureIndexKeys(BeState* state, BeKeyPair* pair);

// The geometry name a track's own key search passes (at most 64 characters).
constexpr INT32 kBeTrackGeomNameMax = 64;
// The keys around the state's time for one track: a fresh pair for the
// track's own class exactly and its geometry name (written into name, which
// the pair points at), the track's own search, then the state's, which
// merges the keys of compound behaviours.
void BeTrackKeyPair(BeKey* track, BeState* state, CHAR (&name)[kBeTrackGeomNameMax + 1], BeKeyPair* pair);
