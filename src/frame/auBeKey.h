// auBeKey, the authoring unit of the engine's BeKey (a behaviour driven by a
// time-ordered array of keys) and the base of every key-track unit. It owns
// the generic key operations: the "keys" statement of the track's record,
// finding keys by time, selecting them, set frame and delete frame from a
// geometry's present state, moving and scaling keys in time, the key clip,
// and the cubic curve arithmetic of curve tracks. Subclasses change the key
// record (its size and file form) and replace the operations whose meaning
// depends on it. The keys live in the engine track (hKeys); a unit whose
// engine object is no BeKey has none.
#pragma once

#include <cstddef>

#include "frame/auBehavior.h"

struct BeKey;
struct mdCurvePt;
struct auGeometry;
struct auBeKey;

// Tangent selector bits of a control point index.
constexpr INT32 auCpDvdt = 0x10000;   // the incoming slope's handle
constexpr INT32 auCpDv2dt = 0x20000;  // the outgoing slope's handle
constexpr INT32 auCpSelectors = auCpDvdt | auCpDv2dt;

// Messages of key tracks.
constexpr INT32 auMsgDelFrame = 32;
constexpr INT32 auMsgSetFrame = 33;
constexpr INT32 auMsgDelFrameAll = 34;
constexpr INT32 auMsgSetFrameAll = 35;
constexpr INT32 auMsgTransformKey = 37;
constexpr INT32 auMsgScaleKey = 38;
constexpr INT32 auMsgCopyKey = 39;

// Update reasons of key edits.
constexpr INT32 auUpdKeysChanged = 20;  // a key at or past the last one moved

// auBeKey's operations after auBehavior's, in slot order. Slots that take a
// key buffer of GetKeySize bytes are native only: a script's word cannot
// vouch for the buffer's size.
struct auBeKeyMethods : auBehaviorMethods {
  void (*GetGeomKey)(auBeKey* self, auGeometry* geom, void* key);
  INT32 (*GetKeySize)(auBeKey* self);
  void (*RemoveKey)(auBeKey* self, INT32 index, void* key);
  void (*InsertKey)(auBeKey* self, INT32 track, INT32 index, const void* key);
  void (*CopyKey)(auBeKey* self, INT32 index, void* key, auBeKey* dst);
  void (*DisposeKey)(auBeKey* self, void* key);
  void (*ScaleKeys)(auBeKey* self, REAL factor);
  void (*ReadKeys)(auBeKey* self, ReadArgs* args);
  void (*WriteKeys)(auBeKey* self, WriteArgs* args);
  void (*ReadKey)(auBeKey* self, ReadArgs* args, void* key);
  void (*WriteKey)(auBeKey* self, WriteArgs* args, const void* key);
  void (*SelectAbsKey)(auBeKey* self, REAL time, REAL range, frSelect* selection);
  REAL (*GetLastAbsTime)(auBeKey* self, REAL time, REAL range);
  REAL (*GetNextAbsTime)(auBeKey* self, REAL time, REAL range);
  REAL (*GetMaxAbsTime)(auBeKey* self, BOOL withSound);
  INT32 (*GetPriorKeyIndex)(auBeKey* self, INT32 track, REAL time);
  void (*PasteKeys)(auBeKey* self, ReadArgs* args, frSelect* selection, REAL delta, REAL copyBase);
  INT32 (*GetNumKeys)(auBeKey* self);
  INT32 (*GetNearestKeyIndex)(auBeKey* self, REAL time, REAL* error);
  void (*GetKey)(auBeKey* self, INT32 index, void* key);
  void* (*GetKeyPtr)(auBeKey* self, INT32 index);
  void (*SetKey)(auBeKey* self, INT32 index, const void* key);
  INT32 (*AddKey)(auBeKey* self, const void* key);
  INT32 (*AppendKey)(auBeKey* self, const void* key);
  void (*ClearBehavior)(auBeKey* self);
  REAL (*GetNearestAbsTime)(auBeKey* self, REAL time);
  void (*SelectAbsRange)(auBeKey* self, frSelect* selection, REAL start, REAL end);
  BOOL (*GetInterp)(auBeKey* self);
  void (*SetInterp)(auBeKey* self, BOOL on);
  void (*UICopyKeys)(auBeKey* self, CopyKeyRec* rec);
  void (*GetControlPt)(auBeKey* self, INT32 cpIndex, REAL* t, REAL* v);
  REAL (*GetCurveValue)(auBeKey* self, INT32 track, REAL time);
  INT32 (*ComputeNewCurvePt)(auBeKey* self, INT32 track, REAL time, REAL value, mdCurvePt* out);
  REAL (*ComputeBezier)(auBeKey* self, const mdCurvePt* p1, const mdCurvePt* p2, REAL time);
  void (*UISetFrame)(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms);
  void (*UIDelFrame)(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms);
  void (*UIClearKey)(auBeKey* self, INT32 index);
  void (*UITransformKey)(auBeKey* self, INT32 index, XformKeyRec* rec);
  void (*UIScaleKey)(auBeKey* self, INT32 index, ScaleKeyRec* rec);
  void (*UICopyKey)(auBeKey* self, INT32 index, CopyKeyRec* rec);
  void (*BeginCopyKey)(auBeKey* self, CopyKeyRec* rec);
  BOOL (*IsCurve)(auBeKey* self);
  void (*GetControlPtBounded)(auBeKey* self, INT32 index, INT32 first, INT32 last, REAL* t, REAL* v);
  REAL (*GetCurveValueBounded)(auBeKey* self, INT32 index, INT32 first, INT32 last, REAL time);
  INT32(*ComputeNewCurvePtBounded)
  (auBeKey* self, INT32 index, INT32 first, INT32 last, REAL time, REAL value, mdCurvePt* out);
};
constexpr INT32 methNumauBeKeyOwn = 45;
static_assert(sizeof(auBeKeyMethods) == sizeof(auBehaviorMethods) + methNumauBeKeyOwn * 8);
SP_NATIVE_SLOT(auBeKeyMethods, GetGeomKey);
SP_NATIVE_SLOT(auBeKeyMethods, RemoveKey);
SP_NATIVE_SLOT(auBeKeyMethods, InsertKey);
SP_NATIVE_SLOT(auBeKeyMethods, CopyKey);
SP_NATIVE_SLOT(auBeKeyMethods, DisposeKey);
SP_NATIVE_SLOT(auBeKeyMethods, ReadKey);
SP_NATIVE_SLOT(auBeKeyMethods, WriteKey);
SP_NATIVE_SLOT(auBeKeyMethods, GetKey);
SP_NATIVE_SLOT(auBeKeyMethods, GetKeyPtr);
SP_NATIVE_SLOT(auBeKeyMethods, SetKey);
SP_NATIVE_SLOT(auBeKeyMethods, AddKey);
SP_NATIVE_SLOT(auBeKeyMethods, AppendKey);
SP_SLOT_LIST(auBeKeyMethods, auBehaviorMethods, GetGeomKey, GetKeySize, RemoveKey, InsertKey, CopyKey,
             DisposeKey, ScaleKeys, ReadKeys, WriteKeys, ReadKey, WriteKey, SelectAbsKey, GetLastAbsTime,
             GetNextAbsTime, GetMaxAbsTime, GetPriorKeyIndex, PasteKeys, GetNumKeys, GetNearestKeyIndex,
             GetKey, GetKeyPtr, SetKey, AddKey, AppendKey, ClearBehavior, GetNearestAbsTime, SelectAbsRange,
             GetInterp, SetInterp, UICopyKeys, GetControlPt, GetCurveValue, ComputeNewCurvePt, ComputeBezier,
             UISetFrame, UIDelFrame, UIClearKey, UITransformKey, UIScaleKey, UICopyKey, BeginCopyKey, IsCurve,
             GetControlPtBounded, GetCurveValueBounded, ComputeNewCurvePtBounded);

struct auBeKey : auBehavior {
  // The unit's table as auBeKey's: its own when it holds auBeKey's slots,
  // else auBeKey's.
  const auBeKeyMethods* KeyOps() const;
  // auBeKey's table: auBehavior's with the replacements below, then the
  // key track's own operations.
  static const auBeKeyMethods* Methods();

  // The edited engine track, or null when the engine object is no BeKey.
  BeKey* GetMdBeKey() const;

  // Replaced operations. Read: auBehavior's, then ReadKeys. Write:
  // auBehavior's, then WriteKeys. HandleMessage: the key messages (below).
  static INT32 Read(frObject* self, ReadArgs* args);
  static INT32 Write(frObject* self, WriteArgs* args);
  static INT32 HandleMessage(frObject* self, INT32 messageType, INT32 subType, INT32 subPart,
                             void* messageData);

  // Operations in slot order (their base behaviour).
  // A key from the geometry's present state: zero GetKeySize bytes here.
  static void GetGeomKey(auBeKey* self, auGeometry* geom, void* key);
  // sizeof (mdKey).
  static INT32 GetKeySize(auBeKey* self);
  // The key array's elements are copied in and out GetKeySize bytes at a
  // time, the rest of a larger element cleared: a unit whose key size is
  // not its array's never reads or writes past either.
  static void RemoveKey(auBeKey* self, INT32 index, void* key);
  static void InsertKey(auBeKey* self, INT32 track, INT32 index, const void* key);
  static void CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst);
  static void DisposeKey(auBeKey* self, void* key);
  static void ScaleKeys(auBeKey* self, REAL factor);
  // The "keys" statement: { count { key ... } }. Reading keeps a key only
  // when its time is above the time of the key read before it (the first
  // above -1), and disposes of the others; a negative count raises 12.
  static void ReadKeys(auBeKey* self, ReadArgs* args);
  static void WriteKeys(auBeKey* self, WriteArgs* args);
  // One key's values: nothing here.
  static void ReadKey(auBeKey* self, ReadArgs* args, void* key);
  static void WriteKey(auBeKey* self, WriteArgs* args, const void* key);
  static void SelectAbsKey(auBeKey* self, REAL time, REAL range, frSelect* selection);
  // -1 / 3600 when no key qualifies.
  static REAL GetLastAbsTime(auBeKey* self, REAL time, REAL range);
  static REAL GetNextAbsTime(auBeKey* self, REAL time, REAL range);
  static REAL GetMaxAbsTime(auBeKey* self, BOOL withSound);
  static INT32 GetPriorKeyIndex(auBeKey* self, INT32 track, REAL time);
  static void PasteKeys(auBeKey* self, ReadArgs* args, frSelect* selection, REAL delta, REAL copyBase);
  static INT32 GetNumKeys(auBeKey* self);
  // The nearest key by relative time, the earlier on a tie; error = time -
  // its time; -1 (error 0) without keys.
  static INT32 GetNearestKeyIndex(auBeKey* self, REAL time, REAL* error);
  static void GetKey(auBeKey* self, INT32 index, void* key);
  // Null for an index out of the array.
  static void* GetKeyPtr(auBeKey* self, INT32 index);
  static void SetKey(auBeKey* self, INT32 index, const void* key);
  static INT32 AddKey(auBeKey* self, const void* key);
  static INT32 AppendKey(auBeKey* self, const void* key);
  static void ClearBehavior(auBeKey* self);
  static REAL GetNearestAbsTime(auBeKey* self, REAL time);
  static void SelectAbsRange(auBeKey* self, frSelect* selection, REAL start, REAL end);
  static BOOL GetInterp(auBeKey* self);
  static void SetInterp(auBeKey* self, BOOL on);
  static void UICopyKeys(auBeKey* self, CopyKeyRec* rec);
  static void GetControlPt(auBeKey* self, INT32 cpIndex, REAL* t, REAL* v);
  static REAL GetCurveValue(auBeKey* self, INT32 track, REAL time);
  static INT32 ComputeNewCurvePt(auBeKey* self, INT32 track, REAL time, REAL value, mdCurvePt* out);
  static REAL ComputeBezier(auBeKey* self, const mdCurvePt* p1, const mdCurvePt* p2, REAL time);
  static void UISetFrame(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms);
  static void UIDelFrame(auBeKey* self, INT32 partType, INT32 part, KeyframeParms* parms);
  static void UIClearKey(auBeKey* self, INT32 index);
  static void UITransformKey(auBeKey* self, INT32 index, XformKeyRec* rec);
  static void UIScaleKey(auBeKey* self, INT32 index, ScaleKeyRec* rec);
  static void UICopyKey(auBeKey* self, INT32 index, CopyKeyRec* rec);
  static void BeginCopyKey(auBeKey* self, CopyKeyRec* rec);
  static BOOL IsCurve(auBeKey* self);
  static void GetControlPtBounded(auBeKey* self, INT32 index, INT32 first, INT32 last, REAL* t, REAL* v);
  static REAL GetCurveValueBounded(auBeKey* self, INT32 index, INT32 first, INT32 last, REAL time);
  static INT32 ComputeNewCurvePtBounded(auBeKey* self, INT32 index, INT32 first, INT32 last, REAL time,
                                        REAL value, mdCurvePt* out);

  // TRUE for a unit whose class is auBeKey or derives from it.
  static BOOL IsKeyUnit(const frObject* object);

  // The head of a "keys" statement, read up to its keys' list: the count,
  // and the room to reserve for it, never more keys than the rest of a text
  // file can hold (a damaged count reserves nothing it cannot fill). A
  // negative count raises 12; FALSE when it does and the raise returns.
  static BOOL ReadKeysHead(trStruct* in, INT32* count, INT32* reserve);
};
static_assert(sizeof(auBeKey) == 40);

// The descriptor ("auBeKey" under "auBehavior", editing "Behavior", 40
// bytes), built on first use; the class registry names it.
spClass* auBeKeyClass();
