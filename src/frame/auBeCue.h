// auBeCue, the authoring unit of the engine's BeCue: a key track whose keys
// are cues, pieces of script source that run when the behaviour reaches the
// key's time. Each key owns its source text (a block of the unit's pool);
// the unit writes and reads it as a text block of the key, and compiles all
// cues of the track into one nameless class image that the engine track
// keeps, each key naming the method that runs it. The undo commands reach
// the compiling through the authoring units' operation table (auUnitOps.h),
// whose CompileKeys entry runs the unit's CompileKeys slot.
#pragma once

#include "frame/auBeKey.h"

struct BeCue;
struct auBeCue;

// Cue texts: the buffer a key's source is read into (characters, the
// terminator included), and the longest cue name.
constexpr INT32 auCueSourceChars = 4096;
constexpr INT32 auCueNameChars = 64;

// auBeCue's operations after auBeKey's, in slot order.
struct auBeCueMethods : auBeKeyMethods {
  BOOL (*CompileKeys)(auBeCue* self);
  BOOL (*UISetCue)(auBeCue* self, INT32 index, const CHAR* name, const CHAR* source, UINT32 flags);
};
constexpr INT32 methNumauBeCueOwn = 2;
static_assert(sizeof(auBeCueMethods) == sizeof(auBeKeyMethods) + methNumauBeCueOwn * 8);
SP_SLOT_LIST(auBeCueMethods, auBeKeyMethods, CompileKeys, UISetCue);

struct auBeCue : auBeKey {
  // The unit's table as auBeCue's: its own when it holds auBeCue's slots,
  // else auBeCue's.
  const auBeCueMethods* CueOps() const;
  // auBeCue's table: auBeKey's with the replacements below, then the cue
  // track's own operations.
  static const auBeCueMethods* Methods();

  // The edited engine track, or null when the engine object is no BeCue.
  BeCue* GetMdBeCue() const;

  // Replaced operations. Read: auBeKey's, then CompileKeys; cues that do
  // not compile raise 9. Copy: auBehavior's, each key of the copy given a
  // source of its own. GetKeySize: sizeof (mdCueKey). ReadKey and
  // WriteKey: { t, flags, "name", Source /#text#/ }. CopyKey: the key with
  // a source of its own in the destination's pool; DisposeKey gives the
  // key's source back. PasteKeys: auBeKey's, then CompileKeys.
  static INT32 Read(frObject* self, ReadArgs* args);
  static spHandle* Copy(spHandle* self, CopyArgs* args);
  static INT32 GetKeySize(auBeKey* self);
  static void CopyKey(auBeKey* self, INT32 index, void* key, auBeKey* dst);
  static void DisposeKey(auBeKey* self, void* key);
  static void ReadKey(auBeKey* self, ReadArgs* args, void* key);
  static void WriteKey(auBeKey* self, WriteArgs* args, const void* key);
  static void PasteKeys(auBeKey* self, ReadArgs* args, frSelect* selection, REAL delta, REAL copyBase);

  // Operations in slot order.
  // The CompileKeys slot: compiles every cue of the track into one image
  // for the engine track; TRUE on success and for a track without keys. On
  // failure the track has no code and the keys keep their method indices.
  static BOOL CompileCues(auBeCue* self);
  // Key index takes the source and the track compiles; on failure the old
  // source is put back and FALSE answered, on success the key takes the
  // flags and the name (unset when empty). No undo is recorded.
  static BOOL UISetCue(auBeCue* self, INT32 index, const CHAR* name, const CHAR* source, UINT32 flags);

  // CompileKeys through the authoring units' operation table: the way the
  // undo commands and other units compile a cue track (FALSE while no
  // table answers).
  static BOOL CompileKeys(auBeCue* self);
  // TRUE for a unit whose class is auBeCue or derives from it.
  static BOOL IsCueUnit(const frObject* object);
};
static_assert(sizeof(auBeCue) == 40);

// The descriptor ("auBeCue" under "auBeKey", editing "BeCue", 40 bytes),
// built on first use; the class registry names it.
spClass* auBeCueClass();
