// auBeWarp, the authoring unit of the engine's BeWarp: a time warp, one
// rising curve over relative time [0, 1] that maps the behaviour's real
// time to the time its other tracks are evaluated at. Its keys are curve
// points (mdCurvePt); a new warp holds the identity, (0, 0) and (1, 1) with
// slopes 1. The unit finds the real time of a warped one (the curve's
// root), maps times both ways, adds a point from set frame, keeps moved
// points inside (0, 1) and can fold the warp into the keys it bends.
#pragma once

#include <cstddef>

#include "frame/auBeKey.h"

struct auBeWarp;

// auBeWarp's operations after auBeKey's, in slot order.
struct auBeWarpMethods : auBeKeyMethods {
  REAL (*FindCurveRoot)(auBeWarp* self, REAL value);
  REAL (*RealToWarpTime)(auBeWarp* self, REAL time);
  REAL (*WarpToRealTime)(auBeWarp* self, REAL time);
  void (*Flatten)(auBeWarp* self);
};
constexpr INT32 methNumauBeWarpOwn = 4;
static_assert(sizeof(auBeWarpMethods) == sizeof(auBeKeyMethods) + methNumauBeWarpOwn * 8);
SP_SLOT_LIST(auBeWarpMethods, auBeKeyMethods, FindCurveRoot, RealToWarpTime, WarpToRealTime, Flatten);

struct auBeWarp : auBeKey {
  INT32 trackHeight;  // the row height the timeline uses

  // The unit's table as auBeWarp's: its own when it holds auBeWarp's
  // slots, else auBeWarp's.
  const auBeWarpMethods* WarpOps() const;
  // auBeWarp's table: auBeKey's with the replacements below, then the
  // warp's own operations.
  static const auBeWarpMethods* Methods();

  // Replaced operations.
  // The identity's two points in the engine track.
  static void Init(spHandle* self);
  // The key array emptied first (the identity is not kept), then the unit
  // and its keys; the track is a curve track of 16-byte points.
  static INT32 Read(frObject* self, ReadArgs* args);
  // Messages 32 and 33 are ignored; the others go to auBeKey.
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);
  static INT32 GetKeySize(auBeKey* self);
  // Warp times are relative: nothing is scaled with the time base.
  static void ScaleKeys(auBeKey* self, REAL factor);
  // t, v, dvdt, dv2dt as reals; files of version 200 and below carry the
  // first three (dv2dt = dvdt).
  static void ReadKey(auBeKey* self, ReadArgs* args, void* key);
  static void WriteKey(auBeKey* self, WriteArgs* args, const void* key);
  // 0: a warp has no length of its own.
  static REAL GetMaxAbsTime(auBeKey* self, BOOL withSound);
  // time itself from 1 on, else the curve's value.
  static REAL GetCurveValue(auBeKey* self, INT32 track, REAL time);
  // A point (root of the request's time, the request's time) added, on the
  // present curve, when no point lies within the range.
  static void UISetFrame(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms);
  // The move cut so that the point stays within 0.002 and 0.998.
  static void UITransformKey(auBeKey* self, INT32 index, XformKeyRec* rec);

  // Operations in slot order.
  // The relative time whose warped value is value (within 0.001): 0 at or
  // below 0, value at or above 1.
  static REAL FindCurveRoot(auBeWarp* self, REAL value);
  // Absolute time to warped absolute time, and back.
  static REAL RealToWarpTime(auBeWarp* self, REAL time);
  static REAL WarpToRealTime(auBeWarp* self, REAL time);
  // Every key of the tree under the warp's parent (the warp included) moved
  // to the root of its time, without undo.
  static void Flatten(auBeWarp* self);

  // TRUE for a unit whose class is auBeWarp or derives from it.
  static BOOL IsWarpUnit(const frObject* object);
};
static_assert(sizeof(auBeWarp) == 44);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
static_assert(offsetof(auBeWarp, trackHeight) == 40);
#pragma GCC diagnostic pop

// The descriptor ("auBeWarp" under "auBeKey", editing "BeWarp", 44 bytes),
// built on first use; the class registry names it.
spClass* auBeWarpClass();
