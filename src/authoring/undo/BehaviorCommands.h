// The undo commands of the behaviour units: one key moved in time and value
// (TransformKeyCommand) and a behaviour's names exchanged
// (RenameBehaviorCommand). Each application toggles, so the same call undoes
// and redoes; each holds a reference on its unit's pool for its whole life.
#pragma once

#include "authoring/undo/KeyTrackCommands.h"
#include "frame/auBehavior.h"

// A key moved to a new time with a value change: the key keeps its place in
// time order (its index follows it), then the held time, change, index and
// dirty flag become the way back.
class TransformKeyCommand : public KeyUnitCommand {
 public:
  // The key index moves by rec's deltaT (absolute seconds; never before 0)
  // and, for a curve point, its value by deltaV.
  TransformKeyCommand(auBeKey* unit, INT32 index, const XformKeyRec& rec);
  void Apply() override;

 private:
  INT32 index_;
  REAL time_;  // relative time the key moves to
  REAL deltaV_;
  INT32 trackType_;
};

// A behaviour unit's root and geometry names, file name and dirty flag
// exchanged with the held ones; update 6.
class RenameBehaviorCommand : public UndoCommand {
 public:
  // The new names (63 characters each at most); the unit's own file name,
  // and a dirty flag of 1.
  RenameBehaviorCommand(auBehavior* unit, const CHAR* rootName, const CHAR* geomName);
  void Apply() override;

 private:
  static constexpr INT32 kPathBytes = 256;

  ptr32<auBehavior> unit_;
  UndoPoolRef poolRef_;
  CHAR root_[auBehaviorNameSize];
  CHAR geom_[auBehaviorNameSize];
  CHAR file_[kPathBytes];
  BOOL dirty_ = TRUE;
};
