// Stand-ins for the key-track units: auBeKey (the unit of a key track, its
// engine track in itsMdObj) and the transform, cue and compound track units
// below it, with the operations the key-track undo commands call. The calls
// go through the authoring units' operation table (auUnitOps.h).
#pragma once

#include "frame/frObject.h"

// Names of transform track groups, and the group names the application is
// told: up to 64 characters.
constexpr INT32 auGroupNameChars = 64;

struct auBeKey : auObject {
  // Bytes of one key of the unit's track.
  static INT32 GetKeySize(auBeKey* self);
  static void GetKey(auBeKey* self, INT32 index, void* key);
  static void SetKey(auBeKey* self, INT32 index, const void* key);
  // Removes the key at index, copied out into key when one is given.
  static void RemoveKey(auBeKey* self, INT32 index, void* key);
  static void InsertKey(auBeKey* self, INT32 track, INT32 index, const void* key);
  // Fills key with a copy of the key at index made for dst: keys holding
  // references give the copy references of its own.
  static void CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst);
  // Releases what a held key owns.
  static void DisposeKey(auBeKey* self, void* key);
  // Time and value of a curve point or, with auCpDvdt or auCpDv2dt in
  // cpIndex, of that point's incoming or outgoing tangent handle.
  static void GetControlPt(auBeKey* self, INT32 cpIndex, REAL* t, REAL* v);

  // TRUE for a unit whose class is auBeKey or derives from it.
  static BOOL IsKeyUnit(const frObject* object);
};

// Tangent selector bits of a control point index.
constexpr INT32 auCpDvdt = 0x10000;   // the incoming slope's handle
constexpr INT32 auCpDv2dt = 0x20000;  // the outgoing slope's handle
constexpr INT32 auCpSelectors = auCpDvdt | auCpDv2dt;

struct auBeXform : auBeKey {
  // The transform track's group name (auGroupNameChars characters at most
  // and a terminator).
  static void GetGroup(auBeXform* self, CHAR* name);
  static void SetGroup(auBeXform* self, const CHAR* name);
};

struct auBeCue : auBeKey {
  // Builds and compiles the cue functions of the track's keys.
  static BOOL CompileKeys(auBeCue* self);
  static BOOL IsCueUnit(const frObject* object);
};

struct auBeCompound : auBeKey {
  // Recomputes the compound track's keys after one was inserted or removed.
  static void RecomputeKeys(auBeCompound* self);
  static BOOL IsCompoundUnit(const frObject* object);
};
