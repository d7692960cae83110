// ChangeClassCommand: the undo command that gives a unit other classes (the
// properties pane's class chooser, a script applied to an object, pasted
// properties): a replacement (ReplaceObjectCommand) whose incoming unit is a
// copy of the unit, in the unit's pool, changed to the given authoring and
// engine classes. The first application puts the copy in the unit's place
// (its tree links, builder item, selection and every reference), undo puts
// the unit back.
#pragma once

#include "authoring/undo/SnapshotCommands.h"

struct spClass;

class ChangeClassCommand : public ReplaceObjectCommand {
 public:
  // Makes the copy. Raises 4 (and the command is not made) when the unit
  // has no engine object, the authoring class is not a unit class or the
  // engine class does not derive from Object; a copy or class change that
  // fails raises its error and leaves nothing made.
  ChangeClassCommand(auObject* unit, spClass* authoringClass, spClass* engineClass);

 private:
  static auObject* MakeReplacement(auObject* unit, spClass* authoringClass, spClass* engineClass);
};
