// ChangeClassCommand: the undo command that changes the class of a unit's
// engine object (the properties pane's class chooser).
//
// STAND-IN until the replace-object commands come: instead of replacing the
// unit by a copy made for the new classes (and every reference to it), it
// changes the engine object's class in place (spHandle::ChangeClass), keeps
// the unit, and on each application exchanges the object's current class
// with the one it holds. The unit then sends update 16 (its engine object
// was exchanged), on which the windows showing it show it again. The
// authoring class is checked and kept but not changed.
#pragma once

#include "authoring/undo/UndoCommand.h"
#include "authoring/undo/UndoPoolRef.h"
#include "generic/ptr32.h"

struct auObject;
struct spClass;

// The update a unit sends when its engine object was exchanged.
constexpr int kUpdateObjectExchanged = 16;

class ChangeClassCommand : public UndoCommand {
 public:
  // Raises 4 (and the command is not made) when the authoring class is not
  // a unit class, the engine class does not derive from Object, or the unit
  // has no engine object.
  ChangeClassCommand(auObject* unit, spClass* authoringClass, spClass* engineClass);
  // Changes the engine object to the held class and holds its former one;
  // the unit's engine link follows the object when its block moved.
  void Apply() override;

 private:
  ptr32<auObject> unit_;
  UndoPoolRef poolRef_;
  ptr32<spClass> authoringClass_;
  ptr32<spClass> otherClass_;
};
