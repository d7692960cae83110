// The undo commands of key-track edits in the authoring units: one key
// inserted or removed (KeyEditCommand), a whole key array exchanged
// (KeyTrackCommand, KeyTrackSnapshotCommand, and KeyTrackFlagsCommand that
// also switches the curve flags), a curve tangent turned (TangentCommand),
// one key's value exchanged (KeyValueCommand), a transform track's group
// name exchanged (TrackGroupCommand) and the application told of a group
// name (GroupNameCommand). Each application toggles, so the same call undoes
// and redoes. A command on a unit holds a reference on the unit's pool for
// its whole life. The commands that remember a dirty flag put the unit's
// saved state back with each undo; it starts as "changed".
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "core/scene/behaviors/BeXform.h"
#include "frame/auBeXform.h"

class AuthoringApp;
struct uArray;

// What every key-track command on a unit holds: the unit, the pool
// reference and the dirty value the next application puts in.
class KeyUnitCommand : public UndoCommand {
 protected:
  explicit KeyUnitCommand(auBeKey* unit, BOOL dirty = TRUE) : unit_(unit), poolRef_(unit), dirty_(dirty) {}

  auBeKey* Unit() const { return unit_; }
  // The unit's engine track.
  BeKey* Track() const;
  // Puts the remembered dirty value into the unit and remembers the
  // unit's value before.
  void ExchangeDirty();

  ptr32<auBeKey> unit_;
  UndoPoolRef poolRef_;
  BOOL dirty_;
};

// One key in or out of its track. The held copy keeps its absolute time
// while it is out, so the key comes back at the same moment even when the
// behaviour's start or duration changed meanwhile.
class KeyEditCommand : public KeyUnitCommand {
 public:
  // present TRUE: the key is in the track now (the first application
  // removes it); FALSE: it is not (the first application inserts it).
  KeyEditCommand(auBeKey* unit, const void* key, INT32 track, INT32 index, BOOL present);
  // A key out of the track is the command's: its references are disposed.
  ~KeyEditCommand() override;
  void Apply() override;

 private:
  ptr32<void> key_;  // GetKeySize bytes in the scratch pool
  INT32 index_;
  INT32 track_;
  BOOL present_;
};

// A whole key array (and a transform track's curve header) exchanged with
// the track's.
class KeyTrackCommand : public KeyUnitCommand {
 public:
  // keys: the array to put into the track (the command's from now on);
  // header: the curve header to put in with it, or null.
  KeyTrackCommand(auBeKey* unit, uArray* keys, const mdCurveHdr* header);
  // Every held key goes to the unit's DisposeKey, then the array is released.
  ~KeyTrackCommand() override;
  void Apply() override;

 protected:
  // An empty command for a derived one to fill.
  KeyTrackCommand(auBeKey* unit, BOOL dirty);

  ptr32<uArray> keys_;
  mdCurveHdr header_{};
  BOOL hasHeader_ = FALSE;
};

// A copy of the track's present keys (and curve header), taken before an
// edit of the whole track; the first application brings them back.
class KeyTrackSnapshotCommand : public KeyTrackCommand {
 public:
  explicit KeyTrackSnapshotCommand(auBeKey* unit);
};

// A whole-track exchange that also sets (set TRUE) or clears BF_CURVE and
// BF_CURVE50, alternately: a conversion to or from curves.
class KeyTrackFlagsCommand : public KeyTrackCommand {
 public:
  KeyTrackFlagsCommand(auBeKey* unit, uArray* keys, const mdCurveHdr* header, BOOL set);
  void Apply() override;

 private:
  BOOL set_;
};

// A curve point's slope turned by dragging one of its tangent handles.
class TangentCommand : public KeyUnitCommand {
 public:
  // pointIndex: the curve point's key index with auCpDvdt or auCpDv2dt;
  // amount: the handle's value change. independent FALSE: the other slope
  // takes the same value.
  TangentCommand(auBeKey* unit, INT32 pointIndex, REAL amount, BOOL independent);
  void Apply() override;

  REAL Increment() const { return increment_; }

 private:
  INT32 pointIndex_;
  REAL increment_;  // slope change of the next application
  BOOL independent_;
};

// A transform track's group name exchanged.
class TrackGroupCommand : public KeyUnitCommand {
 public:
  TrackGroupCommand(auBeXform* unit, const CHAR* name);
  void Apply() override;

 private:
  CHAR name_[auGroupNameChars + 1];
};

// Tells the application a group name (message amAppGroupName), then
// exchanges the name to tell with the other.
class GroupNameCommand : public UndoCommand {
 public:
  GroupNameCommand(AuthoringApp* app, const CHAR* nameToApply, const CHAR* otherName);
  void Apply() override;

 private:
  AuthoringApp* app_;
  CHAR apply_[auGroupNameChars + 1];
  CHAR other_[auGroupNameChars + 1];
};

// One key's value exchanged with the held one; the key keeps its time.
class KeyValueCommand : public KeyUnitCommand {
 public:
  // key: the value to put at index (the command's from now on).
  KeyValueCommand(auBeKey* unit, INT32 index, const void* key);
  // The held key goes to DisposeKey and is freed; the unit's pool is marked
  // changed.
  ~KeyValueCommand() override;
  // An operation that raises leaves the unit and the command as they were
  // and the error is raised again.
  void Apply() override;

 private:
  ptr32<void> key_;
  INT32 index_;
};
